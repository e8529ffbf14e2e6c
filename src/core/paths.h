#pragma once
// The launcher's own data folders. Computed afresh on every call; computing a
// path never creates a folder.

#include <filesystem>
#include <optional>
#include <string>

namespace tesk::core {

// The variable's value trimmed of Unicode white space; nothing when it is
// missing, not valid UTF-8 or blank.
[[nodiscard]] std::optional<std::string> env_path(const char* name);

// USERPROFILE, else HOME, else ".".
[[nodiscard]] std::filesystem::path home_dir();
// TESK_DATA_ROOT unchanged, else LOCALAPPDATA/TeskLauncherData, else
// home_dir()/.tesklauncher-data.
[[nodiscard]] std::filesystem::path data_root();
[[nodiscard]] std::filesystem::path config_dir();
[[nodiscard]] std::filesystem::path cache_dir();

[[nodiscard]] std::filesystem::path join_name(const std::filesystem::path& base, std::string name);

}  // namespace tesk::core
