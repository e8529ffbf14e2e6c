/*
 * Tidies the disk at start in an order that matters: the replaced executable goes first, then
 * installer placeholders beside it, then older data is brought over. The steps share no state in
 * memory; each looks at the files themselves, so a repeated start finds nothing left to do once
 * they succeeded. Errors end a step or a single copy quietly and never reach the caller.
 */
#include "launcher/startup.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

#include "core/files.h"
#include "core/paths.h"
#include "core/text.h"

namespace tesk::launcher {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether anything is at the path, a dangling link included.
bool something_at(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  // A path that cannot be examined counts as absent: remove_old_copy then stops, and
  // migrate_legacy_data takes the target as free.
  return !error && status.type() != fs::file_type::not_found;
}

bool is_regular(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular && !error;
}

bool is_text_with_marker(const fs::path& path) {
  const auto bytes = core::read_file(path);
  // Both tests are needed: a real program could contain the marker's bytes, but a binary is hardly
  // valid UTF-8 throughout.
  return bytes && core::is_valid_utf8(*bytes) && bytes->find(kPlaceholderMarker) != std::string::npos;
}

void copy_regular_files(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::directory_iterator it(from, error);
  if (error) return;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    // A broken entry ends the listing; what was copied stays.
    if (error) return;
    copy_if_file(it->path(), to / it->path().filename());
  }
}

}  // namespace

bool has_argument(std::span<const std::string_view> args, std::string_view flag) {
  return std::ranges::find(args, flag) != args.end();
}

void remove_old_copy(const fs::path& exe, bool after_update, const core::WaitClock& clock) {
  fs::path old = exe;
  old += ".old";
  const auto allowance =
      after_update ? std::chrono::steady_clock::duration(15s) : std::chrono::steady_clock::duration(0);
  const auto start = clock.now();
  // The time is checked after the attempt, so a zero allowance still gives one try.
  for (;;) {
    if (!something_at(old)) return;
    std::error_code error;
    if (fs::remove(old, error) && !error) return;
    if (clock.now() - start >= allowance) return;
    clock.sleep(100ms);
  }
}

void cleanup_installer_placeholders(const fs::path& exe_dir) {
  // The marker lies inside "runtime", so it has to be read before that folder is removed.
  if (!is_text_with_marker(exe_dir / "runtime" / "release")) return;
  core::remove_path_best_effort(exe_dir / "runtime");
  core::remove_path_best_effort(exe_dir / "app");
  for (const char* name : {"TeskLauncherApp.exe", "TeskLauncherLogin.exe"}) {
    const fs::path file = exe_dir / name;
    // Each program is judged by itself, since one may be unpacked already while the other is still
    // a placeholder.
    if (!is_text_with_marker(file)) continue;
    std::error_code error;
    fs::remove(file, error);
  }
}

void copy_if_file(const fs::path& source, const fs::path& target) {
  // A link is not a regular file: the legacy folder must not reach elsewhere.
  if (!is_regular(source)) return;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
}

void migrate_legacy_data(const fs::path& legacy_root) {
  const fs::path legacy_config = legacy_root / "config";
  const fs::path config = core::config_dir();
  // Config.json in the data folder is the gate for the whole migration. Once one legacy root has
  // supplied it, a call for a second root returns here and copies neither accounts nor pictures.
  if (!is_regular(legacy_config / "Config.json") || something_at(config / "Config.json")) return;
  copy_if_file(legacy_config / "Config.json", config / "Config.json");
  // The data folder may already hold accounts added since; those are newer.
  if (!something_at(config / "Account.json")) copy_if_file(legacy_config / "Account.json", config / "Account.json");
  const fs::path cache = core::cache_dir();
  for (const char* folder : {"skin", "head"}) copy_regular_files(legacy_root / "cache" / folder, cache / folder);
}

void tidy_up_before_start(const std::optional<fs::path>& exe, bool after_update, const core::WaitClock& clock) {
  if (!exe) return;
  remove_old_copy(*exe, after_update, clock);
  const fs::path exe_dir = exe->parent_path();
  // A bare file name has an empty parent; going on would make "runtime" and "app" relative to the
  // current directory and delete them there.
  if (!exe_dir.empty()) {
    cleanup_installer_placeholders(exe_dir);
    migrate_legacy_data(exe_dir);
  }
  if (core::env_path("TESK_DATA_ROOT")) return;
  // Comes after the executable's folder, so settings found there win over these.
  if (const auto local = core::env_path("LOCALAPPDATA")) migrate_legacy_data(fs::path(*local) / "TeskLauncher");
}

std::string_view runtime_missing_text() {
  return "Tesk Launcher 需要 Microsoft Edge WebView2 运行时。\n"
         "请安装后重新打开启动器：https://go.microsoft.com/fwlink/p/?LinkId=2124703\n"
         "\n"
         "Tesk Launcher needs the Microsoft Edge WebView2 Runtime. Install it from the link above, then open the "
         "launcher again.";
}

}  // namespace tesk::launcher
