/*
 * Tests the housekeeping done before the launcher starts: deleting the old copy of the program,
 * removing installer placeholders, and copying settings from earlier folders. The functions are
 * called directly on temporary folders, with environment variables pointing the data folder into
 * them. Waiting goes through a fake clock, so fifteen seconds of retries pass at once and the
 * number of sleeps can be counted. The last fixture runs the combined tidy-up, where the order of
 * the migration sources decides which settings win.
 */
#include "launcher/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace tesk::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;
using test::write_file;

// A clock that moves only when the code under test sleeps.
struct FakeClock {
  // Starts at the clock's zero point; the tests depend on elapsed time, not on the time of day.
  std::chrono::steady_clock::time_point now{};
  int sleeps = 0;
  std::function<void(int)> on_sleep;  // called with the number of the sleep

  // Both functions capture this object by pointer, so it must outlive the clock it returns and
  // stay in place.
  core::WaitClock clock() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds duration) {
              // Pins the pause between tries, so a sleep count can be turned into time: 150 sleeps
              // are 15 seconds.
              EXPECT_EQ(duration, 100ms);
              now += duration;
              ++sleeps;
              // Runs after the count goes up, so the first sleep is reported as 1.
              if (on_sleep) on_sleep(sleeps);
            }};
  }
};

// Two ways to make "<exe>.old" resist deletion for a while: a parent folder
// without write permission (root ignores it) and a folder that is not empty
// (nobody can unlink that).
enum class Resist { ReadOnlyParent, NonEmptyFolder };

class StartupOldCopyRetry : public ::testing::TestWithParam<Resist> {
 protected:
  void SetUp() override {
    // A skip in SetUp also skips the test body, so nothing has to be created for this case.
    if (GetParam() == Resist::ReadOnlyParent && ::geteuid() == 0)
      GTEST_SKIP() << "root deletes from folders without write permission";
    fs::create_directories(bin_);
    write_file(exe_, "program");
    if (GetParam() == Resist::ReadOnlyParent) {
      write_file(old_, "old program");
      // Write permission is taken away last, because both files have to be written into the folder
      // first.
      fs::permissions(bin_, fs::perms::owner_write, fs::perm_options::remove);
    } else {
      // Here the old copy is itself a folder, and the file inside it blocks a plain deletion.
      write_file(old_ / "held", "x");
    }
  }

  // Lifts the obstacle made in SetUp, so that the next try can delete the old copy.
  void give_way() {
    if (GetParam() == Resist::ReadOnlyParent)
      fs::permissions(bin_, fs::perms::owner_write, fs::perm_options::add);
    else
      fs::remove(old_ / "held");
  }

  // The members are initialised in this order, and each path is built from one declared before it.
  test::TempDir dir_;
  fs::path bin_ = dir_ / "bin";
  fs::path exe_ = bin_ / "tesk-launcher";
  fs::path old_ = bin_ / "tesk-launcher.old";
  FakeClock clock_;
};

TEST_P(StartupOldCopyRetry, WithoutTheFlagOneTryAndNoWait) {
  // False stands for a normal start, where a stubborn old copy is left for later and the start is
  // not delayed.
  remove_old_copy(exe_, false, clock_.clock());
  EXPECT_EQ(clock_.sleeps, 0);
  EXPECT_TRUE(fs::exists(old_));
  EXPECT_TRUE(fs::exists(exe_));
}

TEST_P(StartupOldCopyRetry, AfterAnUpdateItRetriesForFifteenSecondsThenGoesOn) {
  // With a try before the first sleep and one after each, 150 sleeps mean 151 tries. The call then
  // returns normally although the old copy is still there.
  remove_old_copy(exe_, true, clock_.clock());
  // Tries at 0, 0.1, ... 15.0 s: the allowance runs out after the last one.
  EXPECT_EQ(clock_.sleeps, 150);
  EXPECT_TRUE(fs::exists(old_));
}

TEST_P(StartupOldCopyRetry, AfterAnUpdateItStopsOnceTheOldCopyGoes) {
  // The obstacle goes during the third sleep, at 0.3 s; the try that follows succeeds, so the
  // count stays at 3.
  clock_.on_sleep = [this](int sleep) {
    if (sleep == 3) give_way();
  };
  remove_old_copy(exe_, true, clock_.clock());
  EXPECT_EQ(clock_.sleeps, 3);
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_TRUE(fs::exists(exe_));
}

INSTANTIATE_TEST_SUITE_P(Startup, StartupOldCopyRetry,
                         ::testing::Values(Resist::ReadOnlyParent, Resist::NonEmptyFolder), [](const auto& param_info) {
                           // The names become part of the test names, where GoogleTest does not
                           // accept spaces or punctuation.
                           return param_info.param == Resist::ReadOnlyParent ? "ReadOnlyParent" : "NonEmptyFolder";
                         });

TEST(StartupOldCopy, AMissingOrDeletableOldCopyNeverWaits) {
  test::TempDir dir;
  FakeClock clock;
  // The program file itself does not exist here; only the path is needed to find the ".old" file
  // beside it.
  remove_old_copy(dir / "tesk-launcher", true, clock.clock());
  write_file(dir / "tesk-launcher.old", "old program");
  remove_old_copy(dir / "tesk-launcher", true, clock.clock());
  EXPECT_FALSE(fs::exists(dir / "tesk-launcher.old"));
  EXPECT_EQ(clock.sleeps, 0);
}

// An ELF header: not UTF-8, and the marker inside it must not count.
const std::string kRealProgram = std::string(
                                     "\x7f"
                                     "ELF\x02\x01\x01\x00\xff\xfe",
                                     10) +
                                 "TESK_LAUNCHER_PLACEHOLDER";

// One row describes the content of the "release" file and whether the cleanup should act on it.
// The name doubles as the test name.
struct PlaceholderCase {
  const char* name;
  std::optional<std::string> release;  // nothing: no "release" file
  bool cleaned;
};

class StartupPlaceholders : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(StartupPlaceholders, OnlyTextPlaceholdersGoAndOnlyWhenTheReleaseSaysSo) {
  const auto& param = GetParam();
  test::TempDir dir;
  // Without a release file the runtime folder is still created, so its survival can be checked.
  if (param.release)
    write_file(dir / "runtime" / "release", *param.release);
  else
    fs::create_directories(dir / "runtime");
  // These files hold no marker, yet they go when the release file qualifies, because the two
  // folders are removed whole.
  write_file(dir / "runtime" / "lib" / "bits", "runtime");
  write_file(dir / "app" / "index.html", "<html>");
  write_file(dir / "TeskLauncherApp.exe", "placeholder: TESK_LAUNCHER_PLACEHOLDER\n");
  // Carries the marker too, but its bytes are not valid UTF-8, so it must survive in every row.
  write_file(dir / "TeskLauncherLogin.exe", kRealProgram);
  write_file(dir / "tesk-launcher", "placeholder: TESK_LAUNCHER_PLACEHOLDER\n");  // not one of the two names

  cleanup_installer_placeholders(dir.path());

  // One flag decides all three: the runtime folder, the app folder and the text placeholder go
  // together or stay together.
  EXPECT_EQ(fs::exists(dir / "runtime"), !param.cleaned);
  EXPECT_EQ(fs::exists(dir / "app"), !param.cleaned);
  EXPECT_EQ(fs::exists(dir / "TeskLauncherApp.exe"), !param.cleaned);
  EXPECT_EQ(read_file(dir / "TeskLauncherLogin.exe"), kRealProgram);
  EXPECT_TRUE(fs::exists(dir / "tesk-launcher"));
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupPlaceholders,
    ::testing::Values(PlaceholderCase{"MarkerInsideText", "version=2.0.7\nTESK_LAUNCHER_PLACEHOLDER here\n", true},
                      PlaceholderCase{"MarkerAlone", "TESK_LAUNCHER_PLACEHOLDER", true},
                      PlaceholderCase{"TextWithoutMarker", "version=2.0.7\n", false},
                      PlaceholderCase{"MarkerInInvalidUtf8", std::string("\xff\xfe") + "TESK_LAUNCHER_PLACEHOLDER",
                                      false},
                      PlaceholderCase{"NoReleaseFile", std::nullopt, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(StartupPlaceholders, AReleaseFolderInsteadOfAFileSkipsTheStep) {
  test::TempDir dir;
  // "release" becomes a folder here. The marker in the name and content of the file inside must
  // not count.
  write_file(dir / "runtime" / "release" / "TESK_LAUNCHER_PLACEHOLDER", "TESK_LAUNCHER_PLACEHOLDER");
  // A placeholder that would qualify by its own content; it stays because the release check fails
  // first.
  write_file(dir / "TeskLauncherApp.exe", "TESK_LAUNCHER_PLACEHOLDER");
  cleanup_installer_placeholders(dir.path());
  EXPECT_TRUE(fs::exists(dir / "runtime" / "release"));
  EXPECT_TRUE(fs::exists(dir / "TeskLauncherApp.exe"));
}

// A legacy layout under dir/legacy and a data folder under dir/data.
class StartupMigration : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(legacy_ / "config" / "Config.json", R"({"language":"en_us"})");
    write_file(legacy_ / "config" / "Account.json", R"({"accounts":["legacy"]})");
    write_file(legacy_ / "cache" / "skin" / "a.png", "skin a");
    write_file(legacy_ / "cache" / "skin" / "nested" / "deep.png", "deep");
    // The link sits among the pictures but leads to the accounts file, so following it would copy
    // account data into the skin folder.
    fs::create_symlink(legacy_ / "config" / "Account.json", legacy_ / "cache" / "skin" / "link.png");
    write_file(legacy_ / "cache" / "head" / "h.png", "head h");
  }

  fs::path config() const { return dir_ / "data" / "config"; }
  fs::path cache() const { return dir_ / "data" / "cache"; }

  test::TempDir dir_;
  fs::path legacy_ = dir_ / "legacy";
  // Declared after dir_, whose path it uses. It directs the migration's target to dir/data, which
  // SetUp does not create.
  test::ScopedEnv data_env_{"TESK_DATA_ROOT", (dir_ / "data").c_str()};
};

TEST_F(StartupMigration, AnEmptyDataFolderReceivesSettingsAccountsAndPictures) {
  migrate_legacy_data(legacy_);
  EXPECT_EQ(read_file(config() / "Config.json"), R"({"language":"en_us"})");
  EXPECT_EQ(read_file(config() / "Account.json"), R"({"accounts":["legacy"]})");
  EXPECT_EQ(read_file(cache() / "skin" / "a.png"), "skin a");
  EXPECT_EQ(read_file(cache() / "head" / "h.png"), "head h");
  // Neither sub-folders nor links are carried over.
  EXPECT_FALSE(fs::exists(cache() / "skin" / "nested"));
  // symlink_status looks at the link itself; a plain exists() would follow it and miss a link with
  // a missing target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache() / "skin" / "link.png")));
}

TEST_F(StartupMigration, ADataFolderWithSettingsReceivesNothingNotEvenMissingAccounts) {
  // An existing settings file marks the data folder as in use, even when it holds just an empty
  // object.
  write_file(config() / "Config.json", "{}");
  migrate_legacy_data(legacy_);
  EXPECT_EQ(read_file(config() / "Config.json"), "{}");
  EXPECT_FALSE(fs::exists(config() / "Account.json"));
  EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(StartupMigration, AccountsAlreadyInTheDataFolderAreNeverReplaced) {
  // Accounts without a settings file do not stop the migration: the settings and pictures still
  // arrive, and only this file is kept.
  write_file(config() / "Account.json", R"({"accounts":["newer"]})");
  migrate_legacy_data(legacy_);
  EXPECT_EQ(read_file(config() / "Config.json"), R"({"language":"en_us"})");
  EXPECT_EQ(read_file(config() / "Account.json"), R"({"accounts":["newer"]})");
  EXPECT_EQ(read_file(cache() / "skin" / "a.png"), "skin a");
}

TEST_F(StartupMigration, NothingHappensWithoutALegacySettingsFile) {
  fs::remove(legacy_ / "config" / "Config.json");
  fs::create_directories(legacy_ / "config" / "Config.json");  // a folder is not a settings file
  migrate_legacy_data(legacy_);
  // The data folder itself must not appear, so the check for legacy settings comes before any
  // folder is created.
  EXPECT_FALSE(fs::exists(dir_ / "data"));
}

// The whole tidy-up for an executable in dir/bin, with a second legacy root
// under LOCALAPPDATA.
class StartupTidyUp : public ::testing::Test {
 protected:
  // The two sources hold different texts, so a result shows where it came from. Only the
  // LOCALAPPDATA source has accounts.
  void SetUp() override {
    write_file(exe_, "program");
    write_file(exe_.parent_path() / "tesk-launcher.old", "old");
    write_file(exe_.parent_path() / "config" / "Config.json", "from the executable's folder");
    write_file(local_ / "TeskLauncher" / "config" / "Config.json", "from LOCALAPPDATA");
    write_file(local_ / "TeskLauncher" / "config" / "Account.json", "accounts from LOCALAPPDATA");
  }

  test::TempDir dir_;
  fs::path exe_ = dir_ / "bin" / "tesk-launcher";
  fs::path local_ = dir_ / "local";
  test::ScopedEnv local_env_{"LOCALAPPDATA", local_.c_str()};
  FakeClock clock_;
};

TEST_F(StartupTidyUp, WithADataRootTheExecutablesFolderIsMigratedButNotLocalAppData) {
  const test::ScopedEnv data_env("TESK_DATA_ROOT", (dir_ / "data").c_str());
  // With these settings gone, LOCALAPPDATA holds the only ones left. The missing data folder then
  // proves that they were not used.
  fs::remove(exe_.parent_path() / "config" / "Config.json");
  tidy_up_before_start(exe_, false, clock_.clock());
  EXPECT_FALSE(fs::exists(exe_.parent_path() / "tesk-launcher.old"));
  EXPECT_FALSE(fs::exists(dir_ / "data"));
}

TEST_F(StartupTidyUp, TheExecutablesFolderComesFirstAndLocalAppDataThenFindsSettings) {
  // A null value here stands for no data root, so the data folder falls under LOCALAPPDATA as
  // TeskLauncherData.
  const test::ScopedEnv data_env("TESK_DATA_ROOT", nullptr);
  tidy_up_before_start(exe_, false, clock_.clock());
  const fs::path config = local_ / "TeskLauncherData" / "config";
  EXPECT_EQ(read_file(config / "Config.json"), "from the executable's folder");
  // The first source has already supplied settings, so the second is skipped as a whole and its
  // accounts are not mixed in.
  EXPECT_FALSE(fs::exists(config / "Account.json"));
}

TEST_F(StartupTidyUp, WithoutADataRootLocalAppDataIsMigrated) {
  const test::ScopedEnv data_env("TESK_DATA_ROOT", nullptr);
  // Without settings beside the executable the first source yields nothing, and the second
  // supplies both files.
  fs::remove(exe_.parent_path() / "config" / "Config.json");
  tidy_up_before_start(exe_, false, clock_.clock());
  const fs::path config = local_ / "TeskLauncherData" / "config";
  EXPECT_EQ(read_file(config / "Config.json"), "from LOCALAPPDATA");
  EXPECT_EQ(read_file(config / "Account.json"), "accounts from LOCALAPPDATA");
}

TEST(StartupArguments, OnlyTheExactFlagCounts) {
  // The flag comes last, after an unrelated argument, so the search has to go beyond the first
  // one.
  const std::string_view with[] = {"tesk-launcher", "--x", "--after-update"};
  // Neither a longer argument that begins with the flag nor the same word without its dashes is a
  // match.
  const std::string_view without[] = {"tesk-launcher", "--after-update=1", "after-update"};
  EXPECT_TRUE(has_argument(with, "--after-update"));
  EXPECT_FALSE(has_argument(without, "--after-update"));
}

}  // namespace
}  // namespace tesk::launcher
