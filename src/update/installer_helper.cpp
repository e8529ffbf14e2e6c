/*
 * Hands an installation over to a detached shell script and waits until that script reports it is
 * running. The script and its ready file share one id in the cache folder, and the ready file's
 * appearance is the only sign of success. The caller gets an error if the helper ends or stays
 * silent past the limit.
 */
#include "update/installer_helper.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/files.h"
#include "platform/process.h"
#include "platform/process_start_time.h"
#include "update/installer_helper_script.h"

namespace tesk::update {

namespace fs = std::filesystem;

// Process number plus nanoseconds keeps the files of separate starts apart. A clock before 1970
// counts as 0.
std::string helper_id(int pid) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::max<std::chrono::nanoseconds::rep>(
      0, std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
  return "installer-helper-" + std::to_string(pid) + "-" + std::to_string(ns);
}

std::expected<HelperRequest, std::string> helper_request_for_self(fs::path executable, fs::path installer,
                                                                  fs::path cache_folder, std::string sha256) {
  const int self = platform::current_process_id();
  // Process numbers are reused by the system, so the start time goes along to tell this process
  // from a later one with the same number.
  const auto start = platform::process_start_time(self);
  if (!start) return std::unexpected(std::string("cannot read this process's start time"));
  return HelperRequest{
      std::move(executable), std::move(installer), std::move(cache_folder), std::move(sha256), self, *start};
}

std::expected<void, std::string> start_installer_helper(const HelperRequest& request, const HelperOptions& options) {
  const fs::path folder = request.executable.parent_path();
  // A bare file name such as "launcher" has no parent path, and there would be no folder to pass
  // as -InstallDir.
  if (folder.empty()) return std::unexpected(std::string(kLauncherFolderMissingText));
  const std::string id = helper_id(request.parent_id);
  const fs::path script = request.cache_folder / (id + ".sh");
  const fs::path ready = request.cache_folder / (id + ".ready");
  if (auto written = core::write_atomic(script, kInstallerHelperScript); !written)
    return std::unexpected(written.error().message());

  platform::ProcessRequest spawn;
  spawn.program = options.shell;
  // Each name and value is a separate list element, with the script path first for the shell to
  // run.
  spawn.arguments = {script.string(),
                     "-ParentId",
                     std::to_string(request.parent_id),
                     "-ParentStart",
                     std::to_string(request.parent_start),
                     "-Installer",
                     request.installer.string(),
                     "-InstallDir",
                     folder.string(),
                     "-Ready",
                     ready.string(),
                     "-Sha256",
                     request.sha256};
  spawn.working_folder = request.cache_folder;
  auto child = platform::spawn_detached_process(spawn);
  if (!child) return std::unexpected(child.error().message());

  // The steady clock keeps the limit right even if the wall clock is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + options.ready_limit;
  while (true) {
    std::error_code error;
    // Looked at before the exit check, so a helper already finished still counts as started if its
    // file is there. A lookup error reads as not ready yet.
    if (fs::exists(ready, error)) return {};
    auto ended = child->try_wait();
    if (!ended) return std::unexpected(ended.error().message());
    if (*ended) return std::unexpected(std::string(kHelperExitedText));
    if (std::chrono::steady_clock::now() >= deadline) {
      // The wait after the kill collects the ended child, so it doesn't linger as a zombie.
      child->kill();
      (void)child->wait();
      return std::unexpected(std::string(kHelperTimeoutText));
    }
    std::this_thread::sleep_for(options.poll);
  }
}

}  // namespace tesk::update
