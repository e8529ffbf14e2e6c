/*
 * Drives the renewal of a Microsoft session against scripted sign-in services and checks what it
 * leaves behind. The fixture puts one signed-out account into the core and hands the code under
 * test a set of services that record pauses, log lines and skin refreshes instead of acting on
 * them. A test scripts the answers, starts a renewal in the background, on demand or through the
 * page_ready command, and then compares the stored state with the "accounts-changed" events sent
 * on the way. Background jobs run inside the call that spawns them, so the checks can follow
 * directly without waiting.
 */
#include "accounts/session.h"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "accounts/fake_protection.h"
#include "accounts/fake_services.h"
#include "accounts/store.h"
#include "accounts/token_seal.h"
#include "core/core.h"
#include "core/files.h"
#include "support/command_fixture.h"

namespace tesk::accounts {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The account starts with the refresh token the fake service expects, so a test that scripts
// nothing gets a successful renewal.
class SessionTest : public test::CommandFixture {
 protected:
  void SetUp() override {
    // The base fixture has to be set up first, since the lines below already use core_.
    CommandFixture::SetUp();
    auto accounts = core_->accounts->lock();
    // The core and the test share this one object, which lets a test unseal what the core has
    // saved.
    accounts->protection = protection_;
    accounts->accounts.push_back(Account{"Steve", "0123456789abcdef0123456789abcdef", fake_.ms_refresh, "0",
                                         AccountKind::Microsoft, AccountState::SignedOut});
    accounts->current = "Steve";
  }

  // The fakes, recorded pauses and lines, and jobs run on the calling thread.
  std::shared_ptr<const SessionServices> services() {
    // The callbacks capture the fixture by pointer, so the returned services must not be used
    // after the test has ended.
    SessionServices services;
    services.endpoints = fake_.endpoints();
    services.log = [this](core::AppHandle&, core::Core&, SessionLogClass cls, std::string_view line) {
      const std::scoped_lock lock(mutex_);
      // The prefix records the class passed to the logger, while the line brings its own level
      // word. An expected line such as "[warn] WARN ..." therefore checks both.
      lines_.push_back((cls == SessionLogClass::Warn ? "[warn] " : "[info] ") + std::string(line));
    };
    services.sleep = [this](std::chrono::milliseconds pause) {
      const std::scoped_lock lock(mutex_);
      // Returning at once keeps the retry test quick; only the requested length is kept.
      pauses_.push_back(pause);
    };
    services.refresh_skin = [this](std::string_view name, const std::optional<std::string>& url) {
      const std::scoped_lock lock(mutex_);
      // A dash stands for a call without a URL, so such a call would still show up in the list.
      skins_.emplace_back(std::string(name) + " " + url.value_or("-"));
    };
    // Running the job in place makes start_account_refresh return only when the whole renewal,
    // retries included, is over.
    services.spawn = [](std::function<void()> job) { job(); };
    return std::make_shared<const SessionServices>(std::move(services));
  }

  // The state of "Steve" in each "accounts-changed" sent so far.
  std::vector<std::string> sent_states() const {
    std::vector<std::string> states;
    for (const auto& [name, payload] : app_.sink.events()) {
      // Other events are skipped, and repeated states are kept, so the result shows the order and
      // number of the changes a page would see.
      if (name != "accounts-changed") continue;
      const auto view = json::parse(payload);
      for (const auto& account : view["accounts"]) {
        if (account["name"] == "Steve") states.push_back(account["state"]);
      }
    }
    return states;
  }

  AccountState stored_state() {
    auto accounts = core_->accounts->lock();
    // The pointer is used unchecked, so the store must have a current account.
    return current_account(*accounts)->state;
  }

  bool signing_in() { return core_->busy.lock()->signingIn; }

  std::shared_ptr<test::FakeProtection> protection_ = std::make_shared<test::FakeProtection>();
  FakeSignInServices fake_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::chrono::milliseconds> pauses_;
  std::vector<std::string> skins_;
};

TEST_F(SessionTest, BackgroundRefreshStopsAtOnceOnAFinalError) {
  // A rejected grant cannot be cured by waiting, so one request and no pause are expected, and the
  // account ends as failed rather than signed out.
  fake_.script("/oauth20_token.srf", json_answer(400, {{"error", "invalid_grant"}}));
  start_account_refresh(app_, core_, services());

  EXPECT_EQ(fake_.identity.request_count(), 1U);
  EXPECT_TRUE(pauses_.empty());
  EXPECT_EQ(stored_state(), AccountState::Failed);
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"verifying", "failed"}));
  EXPECT_EQ(lines_, std::vector<std::string>{
                        "[warn] WARN Microsoft sign-in for Steve could not be renewed: login.credentialsExpired"});
  EXPECT_FALSE(signing_in());
}

TEST_F(SessionTest, BackgroundRefreshTriesThreeTimesWithoutNetworkAndSignsOut) {
  // The connection breaks before any byte of the answer: a transport failure.
  FakeResponse broken = FakeResponse::text(200, "{\"access_token\":\"x\"}");
  // The status and body are good, but nothing of them is sent, so the failure cannot be mistaken
  // for an answer from the service.
  broken.cut_after = 0;
  fake_.script("/oauth20_token.srf", broken);
  start_account_refresh(app_, core_, services());

  EXPECT_EQ(fake_.identity.request_count(), 3U);
  // Three attempts have two gaps, of two and then six seconds; there is no pause after the last
  // attempt.
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{2000ms, 6000ms}));
  // Being offline says nothing about the credentials, so the account goes back to signed out and
  // is not marked as failed.
  EXPECT_EQ(stored_state(), AccountState::SignedOut);
  // The retries stay invisible to the page: one "verifying" for all three attempts, then the
  // outcome.
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"verifying", "signedOut"}));
  ASSERT_EQ(lines_.size(), 1U);
  // Only the beginning is compared, because what follows the key may vary.
  EXPECT_TRUE(lines_[0].starts_with("[warn] WARN Microsoft sign-in for Steve could not be renewed: login.network"))
      << lines_[0];
  EXPECT_FALSE(signing_in());
}

TEST_F(SessionTest, GoodBackgroundRefreshGoesOnlineWithTheTokensSealed) {
  start_account_refresh(app_, core_, services());

  EXPECT_EQ(stored_state(), AccountState::Online);
  const auto states = sent_states();
  ASSERT_GE(states.size(), 2U);
  EXPECT_EQ(states.front(), "verifying");
  // How many updates follow is left open; each must already say online, with no step back to
  // another state.
  for (std::size_t i = 1; i < states.size(); ++i) EXPECT_EQ(states[i], "online") << i;
  EXPECT_EQ(skins_, std::vector<std::string>{"Steve http://textures.test/skin/abc"});
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(pauses_.empty());
  EXPECT_FALSE(signing_in());

  const auto text = core::read_file(account_file_path());
  ASSERT_TRUE(text.has_value());
  // The tokens handed out by the fake contain the word "secret", so a single search finds either
  // of them in the file.
  EXPECT_EQ(text->find("secret"), std::string::npos) << "a token was written in the clear";
  const auto file = json::parse(*text);
  ASSERT_EQ(file["Accounts"].size(), 1U);
  const auto& saved = file["Accounts"][0];
  EXPECT_EQ(saved["Name"], "Steve");
  EXPECT_EQ(file["Current Account"], "Steve");
  // The saved refresh token must be the new one from the answer, not the one the renewal was
  // started with.
  EXPECT_EQ(unprotect_token(*protection_, saved["Refresh Token"].get<std::string>()), "ms-refresh-secret-2");
  EXPECT_EQ(unprotect_token(*protection_, saved["Access Token"].get<std::string>()), "mc-access-secret");
}

TEST_F(SessionTest, OnDemandRenewalFallsBackToTheSavedSessionOnlyWhenAllowed) {
  FakeResponse broken = FakeResponse::text(200, "{}");
  broken.cut_after = 0;
  fake_.script("/oauth20_token.srf", broken);
  // The copy says failed while the stored account is signed out. The difference shows which of the
  // two states is put back after the failed renewal.
  const Account copy{
      "Steve", "0123456789abcdef0123456789abcdef", fake_.ms_refresh, "0", AccountKind::Microsoft, AccountState::Failed};

  // With the fallback allowed, a network failure is no error: the caller gets its copy back
  // unchanged and can start with the saved tokens.
  const auto fallback = ensure_account_session(app_, *core_, copy, true, *services());
  ASSERT_TRUE(fallback.has_value()) << fallback.error().code;
  EXPECT_EQ(*fallback, copy);
  EXPECT_EQ(stored_state(), AccountState::Failed);  // the copy's state, not signedOut
  ASSERT_EQ(lines_.size(), 2U);
  EXPECT_EQ(lines_[0], "[info] INFO Refreshing Microsoft account: Steve");
  EXPECT_EQ(lines_[1], "[warn] WARN Microsoft sign-in is unreachable; starting with the saved session");

  // Emptied so that the second call's two lines can be counted on their own.
  lines_.clear();
  // The same broken answer now reaches the caller as an error, since the fallback is switched off.
  const auto refused = ensure_account_session(app_, *core_, copy, false, *services());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "login.network");
  ASSERT_EQ(lines_.size(), 2U);
  EXPECT_TRUE(lines_[1].starts_with("[warn] WARN Microsoft sign-in for Steve could not be renewed: login.network"));
  // Each call contributes a pair, "verifying" and then the state of the copy, whether or not the
  // fallback was allowed.
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"verifying", "failed", "verifying", "failed"}));
  EXPECT_EQ(fake_.identity.request_count(), 2U);  // no retries on demand
}

TEST_F(SessionTest, OnDemandRenewalReturnsTheRenewedCurrentAccount) {
  const Account copy{"Steve",
                     "0123456789abcdef0123456789abcdef",
                     fake_.ms_refresh,
                     "0",
                     AccountKind::Microsoft,
                     AccountState::SignedOut};
  // The result is the account as renewed, with new tokens and state, and not the copy that was
  // passed in.
  const auto renewed = ensure_account_session(app_, *core_, copy, false, *services());
  ASSERT_TRUE(renewed.has_value()) << renewed.error().code;
  EXPECT_EQ(renewed->accessToken, "mc-access-secret");
  EXPECT_EQ(renewed->refreshToken, "ms-refresh-secret-2");
  EXPECT_EQ(renewed->state, AccountState::Online);
  EXPECT_EQ(skins_, std::vector<std::string>{"Steve http://textures.test/skin/abc"});

  // Another player behind the refresh token is final: the stored account is failed.
  fake_.profile["id"] = "fedcba9876543210fedcba9876543210";
  fake_.profile["name"] = "Alex";
  // The fake has to accept the renewed token, or the exchange would fail before the profile is
  // compared.
  fake_.ms_refresh = renewed->refreshToken;
  // The renewal gets as far as the profile, whose id now differs from the account's. That is no
  // network trouble, so the stored account is marked as failed.
  const auto other = ensure_account_session(app_, *core_, *renewed, false, *services());
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().code, "login.accountMismatch");
  EXPECT_EQ(stored_state(), AccountState::Failed);
}

TEST_F(SessionTest, PageReadyStartsNothingWhenTheRenewalMustNotRun) {
  struct Case {
    const char* label;
    core::BusyFlags busy;
    bool offline;
  };
  // Each case has a single reason to hold back: one busy flag with a Microsoft account, or no flag
  // with an offline account.
  const std::vector<Case> cases = {
      {"a launch is being prepared", core::BusyFlags{.launching = true}, false},
      {"a repair runs", core::BusyFlags{.repairing = true}, false},
      {"a sign-in waits", core::BusyFlags{.signingIn = true}, false},
      {"the current account is offline", core::BusyFlags{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    start();
    {
      // The inner block releases the accounts lock before page_ready runs and before stored_state
      // takes the lock again.
      auto accounts = core_->accounts->lock();
      accounts->accounts = {Account{"Steve", c.offline ? "0" : "0123456789abcdef0123456789abcdef", "ms-refresh-secret",
                                    "0", c.offline ? AccountKind::Offline : AccountKind::Microsoft,
                                    AccountState::SignedOut}};
      accounts->current = "Steve";
    }
    *core_->busy.lock() = c.busy;
    // Counted after the setup, so that only events caused by page_ready itself would make a
    // difference.
    const auto before = app_.sink.events().size();

    EXPECT_EQ(value_of(call("page_ready")), nullptr);

    EXPECT_EQ(app_.sink.events().size(), before);
    EXPECT_EQ(stored_state(), AccountState::SignedOut);
    // The flags must come out as they went in; in the waiting sign-in case signingIn stays set,
    // because it belongs to that other sign-in.
    EXPECT_EQ(*core_->busy.lock(), c.busy);
  }
}

}  // namespace
}  // namespace tesk::accounts
