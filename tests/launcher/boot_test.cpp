/*
 * Checks the single object that the boot command hands to the page at its start. Tests change the
 * configuration, environment, accounts or launch state, call boot again and compare the fields
 * that should follow. The same core serves repeated boots within a test, while start() begins a
 * new run that reads the files again and drops what was held for the old run.
 */
#include "launcher/boot.h"

#include <gtest/gtest.h>

#include "accounts/store.h"
#include "game/launch/launch_log.h"
#include "game/launch/launch_state.h"
#include "support/command_fixture.h"

namespace tesk::launcher {
namespace {

using nlohmann::ordered_json;

class BootTest : public test::CommandFixture {
 protected:
  ordered_json boot_info() { return value_of(call("boot")); }
};

TEST_F(BootTest, AnEmptyDataFolderGivesTheDefaults) {
  const auto info = boot_info();
  std::vector<std::string> keys;
  // The keys are compared as a list, so their order counts as well as their presence.
  for (const auto& item : info.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "launcherBuildChannel", "platform", "config", "gameRoot",
                                            "defaultRoot", "rootOverridden", "accounts", "launch", "logs", "session",
                                            "updateLater"}));
  EXPECT_EQ(info["version"], "2.0.7");
  EXPECT_EQ(info["launcherBuildChannel"], "stable");
  EXPECT_EQ(info["platform"], "linux-x64");
  // Comparing the dumped text also pins the order and form of the fields, which comparing single
  // values would not.
  EXPECT_EQ(info["config"].dump(), core::serialize_config(core::default_config()));
  EXPECT_EQ(info["gameRoot"], (dir_ / "home" / ".teskclient-orvik").string());
  EXPECT_EQ(info["defaultRoot"], info["gameRoot"]);
  EXPECT_EQ(info["rootOverridden"], false);
  EXPECT_EQ(info["accounts"].dump(), R"({"current":null,"accounts":[],"storageFailure":false})");
  EXPECT_TRUE(info["launch"].is_null());
  EXPECT_EQ(info["logs"], ordered_json::array());
  EXPECT_TRUE(info["session"].is_null());
  EXPECT_EQ(info["updateLater"], false);
  // Booting writes nothing.
  EXPECT_FALSE(std::filesystem::exists(data() / "config"));
}

TEST_F(BootTest, ShowsSavedSettingsAndTheGameFolderOverride) {
  value_of(call("save_config", {{"config", {{"memoryGb", 5}}}}));
  EXPECT_EQ(boot_info()["config"]["memoryGb"], 5);

  {
    // A value of only spaces and a tab counts as no override. The block ends this setting before
    // the next one is made.
    test::ScopedEnv blank("TESK_GAME_ROOT", "  \t ");
    EXPECT_EQ(boot_info()["rootOverridden"], false);
  }
  test::ScopedEnv set("TESK_GAME_ROOT", "/srv/game");
  const auto info = boot_info();
  EXPECT_EQ(info["rootOverridden"], true);
  EXPECT_EQ(info["gameRoot"], "/srv/game");
}

// "Later" on an update holds for the rest of the run: a page that boots again
// (after a game, back from the tray) hears it, whatever the account does.
TEST_F(BootTest, LaterOnAnUpdateHoldsForTheRun) {
  EXPECT_TRUE(value_of(call("update_later")).is_null());
  EXPECT_EQ(boot_info()["updateLater"], true);
  // Adding an account clears a pending update, but the choice to wait is separate and must survive
  // it.
  value_of(call("add_offline_account", {{"name", "Steve"}, {"skinPath", nullptr}}));
  EXPECT_EQ(boot_info()["updateLater"], true);
  start();  // a new run
  EXPECT_EQ(boot_info()["updateLater"], false);
}

TEST_F(BootTest, ADamagedAccountFileIsReportedAndNeverOverwritten) {
  // The text stops before its brackets close, so it cannot be parsed.
  const std::string damaged = R"({"Accounts": [ {"Name": "Steve")";
  // Written before start(), because the accounts are loaded at the start of a run.
  test::write_file(data() / "config" / "Account.json", damaged);
  start();
  EXPECT_EQ(boot_info()["accounts"].dump(), R"({"current":null,"accounts":[],"storageFailure":true})");

  // Saves the store directly: after a failed load it holds an empty list, and writing that out
  // would destroy the damaged file's contents.
  const auto saved =
      core_->accounts->with([](accounts::AccountStore& store) { return accounts::save_accounts(store); });
  EXPECT_FALSE(saved.has_value());
  EXPECT_EQ(test::read_file(data() / "config" / "Account.json"), damaged);
}

TEST_F(BootTest, AFinishedLaunchShowsItsSessionButNoEvent) {
  game::log_info(app_, *core_->launch, "first line");
  game::log_warn(app_, *core_->launch, "second line");
  // The latest launch event is what boot reports under "launch".
  game::publish_launch_event(app_, *core_->launch, game::StartingEvent{});
  auto info = boot_info();
  EXPECT_EQ(info["launch"]["type"], "starting");
  ASSERT_EQ(info["logs"].size(), 2u);
  EXPECT_EQ(info["logs"][0].dump(), R"({"cls":"l-info","text":"INFO first line"})");
  EXPECT_EQ(info["logs"][1]["cls"], "l-warn");

  // The session is filled in by hand, as no game runs here.
  core_->launch->with([](game::LaunchState& launch) {
    game::Session session;
    session.endedAt = 1700000000000;
    session.seconds = 42;
    session.code = 0;
    launch.session = session;
  });
  // The exit event turns "launch" back to null, while the session stays available to a page that
  // boots afterwards.
  game::publish_launch_event(app_, *core_->launch, game::ExitedEvent{0});
  info = boot_info();
  EXPECT_TRUE(info["launch"].is_null());
  EXPECT_EQ(info["session"]["seconds"], 42);
}

}  // namespace
}  // namespace tesk::launcher
