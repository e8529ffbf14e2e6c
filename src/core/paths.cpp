/*
 * Derives the folders from environment variables. Each lookup goes through env_path, which treats
 * an unusable value like a missing one, so a blank variable falls through to the next choice.
 */
#include "core/paths.h"

#include <cstdlib>

#include "core/text.h"

namespace tesk::core {

std::optional<std::string> env_path(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) return std::nullopt;
  const std::string_view value(raw);
  if (!is_valid_utf8(value)) return std::nullopt;
  const auto trimmed = trim_unicode_whitespace(value);
  if (trimmed.empty()) return std::nullopt;
  // Copied because getenv's buffer may change when the environment does.
  return std::string(trimmed);
}

std::filesystem::path home_dir() {
  if (auto profile = env_path("USERPROFILE")) return *profile;
  if (auto home = env_path("HOME")) return *home;
  // A relative result: the folders built on it then follow the working directory.
  return ".";
}

std::filesystem::path data_root() {
  if (auto root = env_path("TESK_DATA_ROOT")) return *root;
  if (auto local = env_path("LOCALAPPDATA")) return std::filesystem::path(*local) / "TeskLauncherData";
  return home_dir() / ".tesklauncher-data";
}

std::filesystem::path config_dir() { return data_root() / "config"; }

std::filesystem::path cache_dir() { return data_root() / "cache"; }

std::filesystem::path join_name(const std::filesystem::path& base, std::string name) { return base / std::move(name); }

}  // namespace tesk::core
