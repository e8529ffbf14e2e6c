// The built launcher with a sealed Microsoft account stored, on a private
// session bus whose Secret Service never answers or refuses every call: the
// window shows and the page boots while the key is still looked for, and a
// refusal leaves the account listed, signed out, with the file kept.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "accounts/fake_secret_service.h"
#include "accounts/private_bus.h"
#include "accounts/store.h"
#include "accounts/token_seal.h"
#include "core/text.h"
#include "platform/linux/sealing/aes_gcm.h"
#include "platform/linux/sealing/sealing_key.h"
#include "shell/webdriver_session.h"
#include "support/temp_dir.h"

namespace tesk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Alex's tokens sealed as a sign-in seals them, under a key that no key file
// and no Secret Service on the test's bus holds.
void store_sealed_account(const fs::path& data) {
  const ScopedEnv data_root("TESK_DATA_ROOT", data.c_str());
  const auto key = platform::sealing::random_sealing_key();
  ASSERT_TRUE(key.has_value()) << key.error();
  const auto seal = [&](std::string_view token) {
    const auto sealed = platform::sealing::seal_with_key(*key, token);
    return sealed ? std::string(accounts::kSealedTokenPrefix) + core::base64_encode(*sealed) : std::string("0");
  };
  const std::string refresh = seal("alex-refresh"), access = seal("alex-access");
  write_file(accounts::account_file_path(),
             R"({"Accounts":[{"Access Token":")" + access + R"(","Account Type":"MICROSOFT","Name":"Alex",)" +
                 R"("Refresh Token":")" + refresh + R"(","UUID":"0123456789abcdef0123456789abcdef"}],)" +
                 R"("Current Account":"Alex"})");
  write_file(data / "config" / "Config.json", R"({"language":"en_us"})");
}

// What the sidebar shows for the current account, and the back end's view of it.
json account_shown(WebDriverSession& session) {
  const auto shown = session.execute_async(R"(
    fetch('/_cmd/boot', {method: 'POST', headers: {'content-type': 'application/json'}, body: '{}'})
      .then((answer) => answer.json())
      .then((boot) => done({
        kind: document.querySelector('.acc-current .acc-kind')?.textContent ?? null,
        state: boot.accounts.accounts.map((account) => account.state),
        storageFailure: boot.accounts.storageFailure,
      }), (error) => done({error: String(error)}));
  )");
  return shown.has_value() ? *shown : json{{"error", shown.error()}};
}

class LauncherKeyringWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (inner()) return;
    if (std::getenv("DISPLAY") == nullptr) GTEST_FAIL() << "no display: run under xvfb-run -a (scripts/test does)";
    if (!have_tool("dbus-run-session")) GTEST_SKIP() << "dbus-run-session is missing (Debian dbus-daemon)";
  }
  static bool inner() { return std::getenv(kInnerRun) != nullptr; }

  TempDir home_;
};

TEST_F(LauncherKeyringWindow, ASilentOrRefusingSecretServiceNeverHoldsTheWindow) {
  if (!inner()) {
    for (const char* mode : {"silent", "refusing"})
      (void)run_on_private_bus(home_.path(), "true", mode, ChildDisplay::Kept);
    return;
  }
  const bool refusing = std::string(std::getenv(kInnerStep)) == "refusing";
  FakeSecretService fake(refusing ? FakeSecretService::Mode::Refusing : FakeSecretService::Mode::Silent);
  ASSERT_EQ(fake.failure(), "");
  const fs::path root = fs::path(std::getenv(kInnerRun)) / "window";
  WebDriverProcess driver(root);
  ASSERT_EQ(driver.failure(), "");
  store_sealed_account(root / "data");
  const fs::path account_file = root / "data" / "config" / "Account.json";
  const std::string stored = read_file(account_file);

  auto started = WebDriverSession::start(driver, TESK_LAUNCHER_PATH, {"--automation"});
  ASSERT_TRUE(started.has_value()) << started.error() << "\n" << driver.log();
  auto& session = **started;
  // Shown and booted while the silent service is still waited on (a minute).
  ASSERT_TRUE(page_booted(session)) << driver.log();

  const json checking = {{"kind", "Microsoft · checking…"}, {"state", {"verifying"}}, {"storageFailure", false}};
  const json failed = {{"kind", "Microsoft · signed out"}, {"state", {"signedOut"}}, {"storageFailure", true}};
  if (!refusing) {
    EXPECT_EQ(account_shown(session), checking) << driver.log();
  } else {
    json shown;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && (shown = account_shown(session)) != failed)
      std::this_thread::sleep_for(100ms);
    EXPECT_EQ(shown, failed) << driver.log();
  }
  EXPECT_EQ(read_file(account_file), stored);
}

}  // namespace
}  // namespace tesk::test
