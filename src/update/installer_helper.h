#pragma once
// Starting the installer helper and waiting until it signals that it runs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "update/update_services.h"

namespace tesk::update {

inline constexpr std::string_view kHelperExitedText = "Installer helper exited before it was ready";
inline constexpr std::string_view kHelperTimeoutText = "Installer helper did not start";
inline constexpr std::string_view kLauncherFolderMissingText = "Launcher directory is missing";

struct HelperRequest {
  std::filesystem::path executable;  // the running launcher
  std::filesystem::path installer;
  std::filesystem::path cache_folder;
  std::string sha256;
  // The process the helper waits for: this one, unless a test says otherwise.
  int parent_id = 0;
  std::uint64_t parent_start = 0;
};

// The request for this process: its id and start time.
[[nodiscard]] std::expected<HelperRequest, std::string> helper_request_for_self(std::filesystem::path executable,
                                                                                std::filesystem::path installer,
                                                                                std::filesystem::path cache_folder,
                                                                                std::string sha256);

// "installer-helper-<pid>-<ns since 1970>" (0 for a clock before 1970).
[[nodiscard]] std::string helper_id(int pid);

// Writes the script, starts it detached and waits for its ready file. After
// success the helper runs on its own and is never waited for.
[[nodiscard]] std::expected<void, std::string> start_installer_helper(const HelperRequest& request,
                                                                      const HelperOptions& options);

}  // namespace tesk::update
