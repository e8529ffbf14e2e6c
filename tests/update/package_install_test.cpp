// The whole hand-over with the installer that scripts/package builds: the
// real helper waits for a stand-in parent, runs the installer into the
// launcher's folder, and the installed launcher starts from there.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/digest.h"
#include "platform/file_lock.h"
#include "platform/process.h"
#include "platform/process_start_time.h"
#include "support/polling.h"
#include "support/temp_dir.h"
#include "update/installer_helper.h"

namespace tesk::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef TESK_INSTALLER_PATH
// The ids of the processes whose program is this file.
std::vector<int> processes_running(const fs::path& program) {
  std::vector<int> ids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    if (fs::read_symlink(entry.path() / "exe", unreadable) == program) ids.push_back(std::stoi(name));
  }
  return ids;
}
#endif

TEST(PackageInstallTest, TheHelperInstallsThePackagedLauncherWhichStartsFromTheInstallFolder) {
#ifndef TESK_INSTALLER_PATH
  GTEST_SKIP() << "this build has no launcher to package";
#else
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "the launcher needs a display";
  test::TempDir dir;
  // A home of its own (the instance lock is taken only for the default data
  // folder), and nothing the new launcher asks for leaves this machine.
  test::ScopedEnv data_env("TESK_DATA_ROOT", nullptr);
  test::ScopedEnv local_env("LOCALAPPDATA", nullptr);
  test::ScopedEnv profile_env("USERPROFILE", nullptr);
  test::ScopedEnv game_env("TESK_GAME_ROOT", nullptr);
  test::ScopedEnv home_env("HOME", (dir / "home").c_str());
  const fs::path data = dir / "home" / ".tesklauncher-data";
  test::ScopedEnv update_env("TESK_UPDATE_URL", "http://127.0.0.1:9/latest.json");
  test::ScopedEnv changelog_env("TESK_CHANGELOG_URL", "http://127.0.0.1:9/changelog.json");
  const fs::path install = dir / "opt" / "TeskLauncher";
  const fs::path cache = data / "update-cache" / "next" / "stable" / "2.0.8";
  fs::create_directories(install);
  fs::create_directories(cache);
  test::write_file(install / "TeskLauncher", "#!/bin/sh\nexit 0\n");  // the old launcher
  const fs::path installer = cache / "installer-package";
  fs::copy_file(TESK_INSTALLER_PATH, installer);
  ::chmod(installer.c_str(), 0755);
  const auto digest = core::sha256_file_hex(installer);
  ASSERT_TRUE(digest.has_value());

  auto parent = platform::spawn_process({"/bin/sleep", {"1"}, {}});
  ASSERT_TRUE(parent.has_value());
  const auto parent_start = platform::process_start_time(parent->id());
  ASSERT_TRUE(parent_start.has_value());
  HelperRequest request{install / "TeskLauncher", installer, cache, *digest, parent->id(), *parent_start};
  ASSERT_EQ(start_installer_helper(request, {}), (std::expected<void, std::string>()));
  ASSERT_TRUE(parent->wait().has_value());

  std::vector<int> started;
  ASSERT_TRUE(test::wait_until(
      [&] {
        started = processes_running(install / "TeskLauncher");
        return !started.empty();
      },
      60s))
      << test::read_file_if_any(cache / "installer-helper.log");
  // The new launcher holds its data folder's instance lock once it is up.
  EXPECT_TRUE(test::wait_until(
      [&] {
        auto lock = platform::try_lock_file(data / "instance.lock");
        return !lock && lock.error().held_elsewhere;
      },
      60s));
  for (const int id : started) ::kill(id, SIGTERM);
  EXPECT_TRUE(test::wait_until([&] { return processes_running(install / "TeskLauncher").empty(); }, 30s));
  for (const int id : processes_running(install / "TeskLauncher")) ::kill(id, SIGKILL);

  // Only the launcher is left in its folder: no staging folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(install)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"TeskLauncher"});
  EXPECT_FALSE(fs::exists(cache / "installer-helper.log"));
#endif
}

}  // namespace
}  // namespace tesk::update
