// The checks before any community call, the session with its errors, and
// authenticated requests with their capability check and one reconnect.

#include <gtest/gtest.h>

#include "community/access.h"
#include "community_fixture.h"
#include "core/core.h"

namespace tesk::community {
namespace {

using test::online::HttpScript;
using test::online::SessionScript;

// Drives the steps a community call goes through: finding the account, opening a session, sending
// the request and reading its answer. The tests set the accounts and busy flags in core_, tell
// online_ and community_ what to answer, and then compare the error key with the number of
// handshakes and requests. Those counts add up over a whole test, so a later expectation includes
// the earlier calls. Scripts must be queued before the call they are meant for.
class CommunityAccess : public CommunityFixture {
 protected:
  core::Result<SessionAnswer> activity() {
    // The capability is named apart from the path because it is checked first. The last argument
    // limits the answer to 1,048,576 bytes; an oversize script below passes it by one byte.
    return community_request(*core_, services_, "activity_v1", "GET", "/v1/community/activity", std::nullopt, 1 << 20);
  }
};

TEST_F(CommunityAccess, TheAccountIsCheckedBeforeAnythingIsSent) {
  auto none = community_identity(*core_, services_);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), core::error_key("cape.noAccount"));

  // The offline test comes before the game's.
  add_account({"Alex", "0", "0", "0", accounts::AccountKind::Offline});
  // The flag is set while the offline account is current, so both refusals apply and the expected
  // key shows which test wins. The lock is a temporary that ends with the statement, leaving it
  // free for the call that follows.
  core_->busy.lock()->running = true;
  EXPECT_EQ(community_identity(*core_, services_).error(), core::error_key("community.offline"));

  // The new account becomes the current one, so the same running flag now leads to gameBusy.
  add_microsoft_account();
  EXPECT_EQ(community_identity(*core_, services_).error(), core::error_key("community.gameBusy"));
  core_->busy.lock()->running = false;
  auto who = community_identity(*core_, services_);
  ASSERT_TRUE(who.has_value()) << who.error().code;
  EXPECT_EQ(who->identity.uuid, kSteveUuid);
  // Finding the identity opens no session, even when it succeeds.
  EXPECT_EQ(online_.count("handshake"), 0U);
}

TEST_F(CommunityAccess, AnAccountSwitchedDuringTheSignInWaitIsUnavailable) {
  add_microsoft_account();
  // With this flag set the identity check waits, and it waits through the sleep function replaced
  // below, so the test needs no real time and no second thread.
  core_->busy.lock()->signingIn = true;
  CommunityServices services = services_;
  // The sign-in ends with another account current.
  services.signInClock.sleep = [this](std::chrono::milliseconds) {
    {
      // The inner scope releases the account store before the busy state is locked, so the two
      // locks are never held together here.
      auto store = core_->accounts->lock();
      store->accounts.push_back(
          {"Other", "00000000000000000000000000000001", "r", "t", accounts::AccountKind::Microsoft});
      store->current = "Other";
    }
    // Clearing the flag lets the wait end. By then Other is current, and the call must not go on
    // with an account different from the one it started with.
    core_->busy.lock()->signingIn = false;
  };
  EXPECT_EQ(community_identity(*core_, services).error(), core::error_key("community.unavailable"));
}

TEST_F(CommunityAccess, SessionFailuresGetCommunityKeys) {
  add_microsoft_account();
  // Three failures at different stages, each with the key the caller sees. The server's retryAfter
  // of 7 must arrive as the number in the rateLimited error.
  const struct {
    const char* name;
    SessionScript script;
    core::CommandError error;
  } cases[] = {
      {"unlinked", SessionScript{.unlinked = true}, core::error_key("community.notLinked")},
      {"rate limited",
       SessionScript{
           .answer = test::online::FrameScript{.json = {{"type", "error"}, {"code", "RATE_LIMIT"}, {"retryAfter", 7}}}},
       core::error_number("community.rateLimited", 7)},
      {"upgrade refused", SessionScript{.upgradeStatus = 503}, core::error_key("community.unavailable")},
  };
  for (const auto& c : cases) {
    // One script is queued for each attempt. A failed session is not kept, so the next case starts
    // with a new attempt and meets its own script.
    online_.script(c.script);
    auto session = community_session(*core_, services_);
    ASSERT_FALSE(session.has_value()) << c.name;
    EXPECT_EQ(session.error(), c.error) << c.name << " " << session.error().code << " "
                                        << session.error().detail.value_or("-");
  }
}

TEST_F(CommunityAccess, ARefusedSignInIsRenewedOnceBeforeItExpires) {
  add_microsoft_account();
  online_.script(
      SessionScript{.answer = test::online::FrameScript{.json = {{"type", "error"}, {"code", "AUTH_FAILED"}}}});
  auto session = community_session(*core_, services_);
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error(), core::error_key("community.loginExpired"));
  EXPECT_EQ(online_requests("/oauth20_token.srf"), 1U);  // the renewal was tried, and failed
  // Without a renewed token there is no second handshake; a successful renewal is what would
  // justify one.
  EXPECT_EQ(online_.count("handshake"), 1U);
  // The flag must be clear again even though the renewal failed, since a flag left set would make
  // later identity checks wait.
  EXPECT_FALSE(core_->busy.lock()->signingIn);
}

TEST_F(CommunityAccess, AMissingCapabilitySendsNothing) {
  add_microsoft_account();
  // The activity exists on the server, so the refusal can come only from the capability.
  community_->set_activity(kSteveUuid, nlohmann::json{{"days", 1}});
  online_.grant_capabilities({"ACTIVITY_V1"});  // another case is another capability
  auto refused = activity();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), core::error_key("community.unsupported"));
  EXPECT_EQ(online_requests("/v1/community/activity"), 0U);
}

TEST_F(CommunityAccess, A401ReconnectsOnceAndResends) {
  add_microsoft_account();
  community_->set_activity(kSteveUuid, nlohmann::json{{"days", 3}});
  online_.grant_capabilities({"activity_v1"});
  // The script answers a single request with 401, so the resend gets the real activity.
  online_.script(HttpScript{.method = "GET", .path = "/v1/community/activity", .status = 401});
  auto answer = activity();
  ASSERT_TRUE(answer.has_value()) << answer.error().code;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(read_community_answer(*answer)->dump(), R"({"days":3})");
  // One handshake opened the session and one followed the 401; the two requests are the refused
  // one and its resend.
  EXPECT_EQ(online_.count("handshake"), 2U);
  EXPECT_EQ(online_requests("/v1/community/activity"), 2U);

  // A 401 on the resend reaches the caller, whose reading makes it a sign-in to renew.
  online_.script(HttpScript{.method = "GET", .path = "/v1/community/activity", .times = 2, .status = 401});
  auto twice = activity();
  ASSERT_TRUE(twice.has_value());
  // The second 401 is returned as an answer, not as an error; read_community_answer then turns it
  // into a key.
  EXPECT_EQ(twice->status, 401);
  EXPECT_EQ(read_community_answer(*twice).error(), core::error_key("community.loginExpired"));
  EXPECT_EQ(online_.count("handshake"), 3U);
}

TEST_F(CommunityAccess, TheSessionIsReusedAndRequestFailuresLoseTheirDetail) {
  add_microsoft_account();
  online_.grant_capabilities({"activity_v1"});
  community_->set_activity(kSteveUuid, nlohmann::json::object());
  ASSERT_TRUE(activity().has_value());
  ASSERT_TRUE(activity().has_value());
  EXPECT_EQ(online_.count("handshake"), 1U);

  online_.script(HttpScript{.path = "/v1/community/activity", .oversizeBytes = (1 << 20) + 1});
  // Comparing with a bare key also proves that the detail is gone. An answer too long and a
  // dropped connection look the same to the caller.
  EXPECT_EQ(activity().error(), core::error_key("community.unavailable"));
  online_.script(HttpScript{.path = "/v1/community/activity", .drop = true});
  EXPECT_EQ(activity().error(), core::error_key("community.unavailable"));
}

TEST(CommunityAnswer, TwoHundredsMustBeObjectsAndTheRestAreMapped) {
  // The keys come back sorted because the body is parsed and written again by nlohmann::json, not
  // passed through as text.
  EXPECT_EQ(read_community_answer({R"({"b":1,"a":2})", 200})->dump(), R"({"a":2,"b":1})");
  // The list has valid JSON that is no object as well as text that does not parse. Status 204
  // shows that an empty body is no exception for other 2xx answers.
  for (const char* body : {"[]", "null", "not json", ""}) {
    EXPECT_EQ(read_community_answer({body, 204}).error(),
              core::error_text("community.unavailable", "unreadable answer"))
        << body;
  }
  // The status decides before the body is read: an empty body with 404 gives unsupported, not an
  // unreadable answer.
  EXPECT_EQ(read_community_answer({"", 404}).error(), core::error_key("community.unsupported"));
}

}  // namespace
}  // namespace tesk::community
