// The installer helper script itself, run under dash and bash with a
// stand-in parent process and small installers.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/digest.h"
#include "platform/process.h"
#include "platform/process_start_time.h"
#include "support/polling.h"
#include "support/temp_dir.h"
#include "update/installer_helper_script.h"

namespace tesk::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers -1 both when the program cannot be started and when waiting for it fails, so neither can
// pass for the exit code 0 that the tests expect.
int run(const std::string& program, const std::vector<std::string>& arguments) {
  auto child = platform::spawn_process({program, arguments, {}});
  if (!child) return -1;
  auto code = child->wait();
  return code ? *code : -1;
}

// With -n a shell only parses the script, so nothing is installed or started here.
TEST(InstallerHelperScriptTest, IsValidShellForDashBashAndShellcheck) {
  test::TempDir dir;
  test::write_file(dir / "helper.sh", std::string(kInstallerHelperScript));
  EXPECT_EQ(run("/bin/sh", {"-n", (dir / "helper.sh").string()}), 0);
  EXPECT_EQ(run("/bin/bash", {"-n", (dir / "helper.sh").string()}), 0);
  // Reached after the two syntax checks, so those count even where shellcheck is absent.
  if (!fs::exists("/usr/bin/shellcheck")) GTEST_SKIP() << "shellcheck is not installed";
  EXPECT_EQ(run("/usr/bin/shellcheck", {"-s", "sh", (dir / "helper.sh").string()}), 0);
}

// One helper run: a parent, an installer that records its arguments and
// installs a launcher that records its start, and an old launcher in place.
class InstallerHelperRun : public ::testing::TestWithParam<const char*> {
 protected:
  // Both launchers append to the same "started" file, one with "old" and one with "new" before its
  // arguments, so a test can tell from one file which was started and how.
  void SetUp() override {
    fs::create_directories(install_);
    fs::create_directories(cache_);
    write_program(install_ / "TeskLauncher", "#!/bin/sh\necho \"old $*\" >>'" + (dir_ / "started").string() + "'\n");
    // The fourth argument is /DIR=<folder>, and ${4#/DIR=} strips the prefix to find where to
    // install. The inner script stands in single quotes, so its $* is filled in when the new
    // launcher runs and not by the installer. Writing over the old launcher keeps its executable
    // mode.
    write_program(installer_, "#!/bin/sh\necho \"$*\" >'" + (dir_ / "installer-ran").string() +
                                  "'\nprintf '#!/bin/sh\\necho \"new $*\" >>" + (dir_ / "started").string() +
                                  "\\n' >\"${4#/DIR=}/TeskLauncher\"\n");
    auto parent = platform::spawn_process({"/bin/sleep", {"30"}, {}});
    ASSERT_TRUE(parent.has_value());
    parent_ = std::move(*parent);
    // The helper is given the process id together with this start time, since an id alone may be
    // used again by another process.
    parent_start_ = platform::process_start_time(parent_->id()).value_or(0);
  }
  void TearDown() override {
    parent_->kill();
    (void)parent_->wait();
  }

  static void write_program(const fs::path& path, const std::string& text) {
    test::write_file(path, text);
    ::chmod(path.c_str(), 0755);
  }
  // The script as start_installer_helper starts it, but waited for here.
  platform::ChildProcess start(std::uint64_t parent_start, const std::string& sha256) {
    // The shell under test gets the script as its first argument, so the file needs no executable
    // mode.
    const fs::path script = cache_ / "installer-helper-1.sh";
    test::write_file(script, std::string(kInstallerHelperScript));
    auto child = platform::spawn_process(
        {GetParam(),
         {script.string(), "-ParentId", std::to_string(parent_->id()), "-ParentStart", std::to_string(parent_start),
          "-Installer", installer_.string(), "-InstallDir", install_.string(), "-Ready",
          (cache_ / "installer-helper-1.ready").string(), "-Sha256", sha256},
         {}});
    EXPECT_TRUE(child.has_value());
    // The helper may still be running; the caller has to wait for it.
    return std::move(*child);
  }
  // The digest is taken when the helper is started, so a later change of the installer no longer
  // fits it.
  std::string core_sha() const { return core::sha256_file_hex(installer_).value_or(""); }
  // Looks only for the script and the ready file; the installer and the log may stay in the cache.
  bool helper_files_gone() const {
    for (const auto& entry : fs::directory_iterator(cache_))
      if (entry.path().extension() == ".sh" || entry.path().extension() == ".ready") return false;
    return true;
  }

  test::TempDir dir_;
  // The three paths build on dir_ and on each other, so the order of these members matters.
  fs::path install_ = dir_ / "install";
  fs::path cache_ = dir_ / "cache";
  fs::path installer_ = cache_ / "installer-x";
  std::optional<platform::ChildProcess> parent_;
  std::uint64_t parent_start_ = 0;
};

TEST_P(InstallerHelperRun, AChecksumChangedAfterReadyIsReportedAndTheOldLauncherStartsAgain) {
  auto helper = start(parent_start_, core_sha());
  // The ready file shows that the helper has come as far as waiting for its parent. Only then is
  // the installer replaced, so it is a later check that has to notice.
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(cache_ / "installer-helper-1.ready"); }, 30s));
  test::write_file(installer_, "#!/bin/sh\necho changed\n");
  parent_->kill();
  EXPECT_EQ(helper.wait(), 1);
  // The helper does not wait for the launcher it starts, so the record may appear after its exit.
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(dir_ / "started"); }, 30s));
  // Started without arguments: the echo leaves only the space after "old", and there is no
  // --after-update.
  EXPECT_EQ(test::read_file(dir_ / "started"), "old \n");
  EXPECT_FALSE(fs::exists(dir_ / "installer-ran"));
  const std::string log = test::read_file_if_any(cache_ / "installer-helper.log");
  EXPECT_NE(log.find("Launcher update failed. The installer was saved at:\n" + installer_.string() +
                     "\n\nThe installer checksum changed."),
            std::string::npos)
      << log;
  EXPECT_TRUE(test::wait_until([&] { return helper_files_gone(); }, 10s));
}

TEST_P(InstallerHelperRun, AParentWithAnotherStartTimeCountsAsEnded) {
  // One more than the real start time makes the running process look like another one that got the
  // same id.
  auto helper = start(parent_start_ + 1, core_sha());
  // The real parent still runs, yet the installer runs at once.
  EXPECT_EQ(helper.wait(), 0);
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(dir_ / "started"); }, 30s));
  EXPECT_TRUE(platform::process_start_time(parent_->id()).has_value());
  EXPECT_EQ(test::read_file(dir_ / "installer-ran"), "/SILENT /NORESTART /SP- /DIR=" + install_.string() + "\n");
  EXPECT_EQ(test::read_file(dir_ / "started"), "new --after-update\n");
  EXPECT_TRUE(test::wait_until([&] { return helper_files_gone(); }, 10s));
}

// Cuts "/bin/" from the name, giving "sh" and "bash", because a test name may not contain slashes.
INSTANTIATE_TEST_SUITE_P(Shells, InstallerHelperRun, ::testing::Values("/bin/sh", "/bin/bash"),
                         [](const auto& shell) { return std::string(shell.param).substr(5); });

}  // namespace
}  // namespace tesk::update
