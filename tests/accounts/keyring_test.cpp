// The accounts against the Secret Services a desktop may have: one without a
// login collection, a locked one, one that appears between two starts, one
// that never answers or refuses, and starts racing for the key. Each runs in a
// child of this binary on a private session bus (accounts/private_bus.h).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "accounts/fake_secret_service.h"
#include "accounts/private_bus.h"
#include "accounts/store.h"
#include "accounts/token_opening.h"
#include "core/core.h"
#include "core/paths.h"
#include "launcher/assembly.h"
#include "platform/data_protection.h"
#include "platform/linux/sealing/secret_service_key.h"
#include "support/recording_app.h"
#include "support/temp_dir.h"

namespace tesk::accounts {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUnlockedKeyring =
    "printf test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null";
// The keyring of the home, locked (or with no login collection when none was made yet).
constexpr const char* kStartedKeyring = "gnome-keyring-daemon --start --components=secrets >/dev/null";

bool keyring_tools() { return test::have_tool("dbus-run-session") && test::have_tool("gnome-keyring-daemon"); }

std::string step() { return std::getenv(test::kInnerStep); }
fs::path inner_home() { return std::getenv(test::kInnerRun); }

// What the browser tests seed: a Microsoft account with its tokens in the
// clear, and an offline one.
void seed_plain_accounts() {
  test::write_file(account_file_path(),
                   R"({"Accounts":[{"Access Token":"alex-access","Account Type":"MICROSOFT","Name":"Alex",)"
                   R"("Refresh Token":"alex-refresh","UUID":"0123456789abcdef0123456789abcdef"},)"
                   R"({"Access Token":"0","Account Type":"OFFLINE","Name":"Steve_1","Refresh Token":"0","UUID":"0"}],)"
                   R"("Current Account":"Alex"})");
}

// "name:state:refresh/access" per account, then the flags.
std::string summary(const AccountStore& store) {
  std::string out;
  for (const Account& a : store.accounts)
    out += a.name + ":" + std::string(account_state_code(a.state)) + ":" + a.refreshToken + "/" + a.accessToken + " ";
  return out + (store.storageFailure ? "storageFailure" : "stored") + (store.loadFailed ? " loadFailed" : "");
}

constexpr const char* kOpened = "Alex:signedOut:alex-refresh/alex-access Steve_1:signedOut:0/0 stored";
constexpr const char* kKeptSealed = "Alex:signedOut:0/0 Steve_1:signedOut:0/0 storageFailure loadFailed";

void expect_sealed_file() {
  const std::string file = test::read_file(account_file_path());
  EXPECT_EQ(file.find("alex-"), std::string::npos) << file;
  EXPECT_NE(file.find(R"("Refresh Token":"dpapi:v1:)"), std::string::npos) << file;
}

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv(test::kInnerRun) == nullptr && !keyring_tools())
      GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing (Debian dbus-daemon, gnome-keyring)";
  }
  static bool inner() { return std::getenv(test::kInnerRun) != nullptr; }

  test::TempDir home;
  test::ScopedEnv data_root{"TESK_DATA_ROOT", ((inner() ? inner_home() : fs::path(home.path())) / "data").c_str()};
};

TEST_F(KeyringTest, WithoutALoginCollectionTheKeyGoesToTheKeyFileAndServesTheNextStart) {
  if (inner()) {
    seed_plain_accounts();
    EXPECT_EQ(summary(load_accounts()), kOpened);
    expect_sealed_file();
    // Asking for the default collection never made one (that would prompt).
    EXPECT_TRUE(fs::exists(core::config_dir() / "token.key"));
    EXPECT_EQ(summary(load_accounts()), kOpened);
    return;
  }
  (void)test::run_on_private_bus(home.path(), kStartedKeyring, "only");
}

TEST_F(KeyringTest, ALockedKeyringKeepsTheAccountsUntilItOpensAgain) {
  if (inner()) {
    if (step() == "seal") {
      seed_plain_accounts();
      EXPECT_EQ(summary(load_accounts()), kOpened);
      expect_sealed_file();
      EXPECT_FALSE(fs::exists(core::config_dir() / "token.key"));
    } else if (step() == "locked") {
      const std::string before = test::read_file(account_file_path());
      AccountStore store = load_accounts();
      EXPECT_EQ(summary(store), kKeptSealed);
      EXPECT_FALSE(add_offline_entry(store, "Herobrine").has_value());
      EXPECT_EQ(test::read_file(account_file_path()), before);
    } else {
      EXPECT_EQ(summary(load_accounts()), kOpened);
    }
    return;
  }
  for (const auto& [setup, name] : {std::pair{kUnlockedKeyring, "seal"}, std::pair{kStartedKeyring, "locked"},
                                    std::pair{kUnlockedKeyring, "unlocked"}})
    (void)test::run_on_private_bus(home.path(), setup, name);
}

// A keyring that appears after a start without one may hold another key for
// the folder (a store whose prompt completed after it was given up on): the
// key that opens the tokens wins.
TEST_F(KeyringTest, AKeyringThatAppearsBetweenTwoStartsNeverCostsTheAccounts) {
  if (inner()) {
    auto stray = platform::sealing::random_sealing_key().value();
    auto keyring = platform::sealing::Keyring::open(std::chrono::steady_clock::now() + 30s);
    ASSERT_TRUE(keyring.has_value()) << keyring.error();
    ASSERT_TRUE((*keyring)->add_key(core::data_root().string(), stray).has_value());
    EXPECT_EQ(summary(load_accounts()), kOpened);
    return;
  }
  {
    // The first start: no Secret Service answers.
    const test::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str());
    seed_plain_accounts();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(summary(load_accounts()), kOpened);
    (void)::testing::internal::GetCapturedStderr();
  }
  (void)test::run_on_private_bus(home.path(), kUnlockedKeyring, "only");
}

TEST_F(KeyringTest, StartsRacingForANewKeySettleOnOne) {
  if (inner()) {
    const platform::UserKeyPlaces places{core::data_root().string(), core::config_dir() / "token.key"};
    constexpr int kStarts = 4;
    std::vector<std::string> seals(kStarts);
    std::vector<std::shared_ptr<platform::DataProtection>> starts;
    for (int i = 0; i < kStarts; ++i) starts.push_back(platform::make_user_data_protection(places));
    std::vector<std::thread> threads;
    for (int i = 0; i < kStarts; ++i) {
      threads.emplace_back([&, i] {
        if (starts[i]->settle_key({})) seals[i] = starts[i]->seal("token-" + std::to_string(i)).value_or("");
      });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kStarts; ++i) {
      ASSERT_FALSE(seals[i].empty()) << i;
      for (int j = 0; j < kStarts; ++j) EXPECT_EQ(starts[j]->unseal(seals[i]), "token-" + std::to_string(i));
    }
    return;
  }
  (void)test::run_on_private_bus(home.path(), kUnlockedKeyring, "only");
}

// The start never waits on the keyring: Core is built and the sealed account
// shows verifying while the service is silent; a refusal ends in the storage
// failure with the file kept, and a silent service is given up on in time.
TEST_F(KeyringTest, ASilentOrRefusingSecretServiceNeverHoldsTheStartOrCostsTheAccounts) {
  if (inner()) {
    const bool refusing = step() == "refusing";
    test::FakeSecretService fake(refusing ? test::FakeSecretService::Mode::Refusing
                                          : test::FakeSecretService::Mode::Silent);
    ASSERT_EQ(fake.failure(), "");
    // Alex's tokens sealed with a key that only a keyring could hold.
    const std::string sealed = "dpapi:v1:" + std::string(60, 'A');
    test::write_file(account_file_path(), R"({"Accounts":[{"Access Token":")" + sealed +
                                              R"(","Account Type":"MICROSOFT","Name":"Alex","Refresh Token":")" +
                                              sealed + R"(","UUID":"u"}],"Current Account":"Alex"})");
    const std::string before = test::read_file(account_file_path());

    const auto core = launcher::load_core();
    EXPECT_EQ(summary(*core->accounts->lock()), "Alex:verifying:0/0 stored");

    const platform::UserKeyPlaces places{core::data_root().string(), core::config_dir() / "token.key", 1s};
    if (refusing) {
      test::RecordingApp app;
      open_account_tokens(app, core, nullptr);
    } else {
      const auto protection = platform::make_user_data_protection(places);
      std::vector<std::string> seals;
      {
        auto store = core->accounts->lock();
        store->protection = protection;
        seals = stored_seals(*store);
      }
      const bool settled = protection->settle_key(seals).has_value();
      EXPECT_FALSE(settled);
      (void)open_stored_tokens(*core->accounts->lock(), settled);
    }
    EXPECT_EQ(summary(*core->accounts->lock()), "Alex:signedOut:0/0 storageFailure loadFailed");
    EXPECT_EQ(test::read_file(account_file_path()), before);

    // With nothing stored yet, the key file serves.
    const auto fresh = platform::make_user_data_protection(
        {(inner_home() / "other").string(), inner_home() / "other/config/token.key", 1s});
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(fresh->settle_key({}).has_value());
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(inner_home() / "other/config/token.key"));
    return;
  }
  for (const char* mode : {"silent", "refusing"}) (void)test::run_on_private_bus(home.path(), "true", mode);
}

}  // namespace
}  // namespace tesk::accounts
