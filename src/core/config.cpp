#include "core/config.h"

#include <algorithm>

#include "core/config_fields.h"
#include "core/paths.h"
#include "core/text.h"

namespace tesk::core {
namespace {

constexpr std::array<std::string_view, kConfigFieldCount> make_config_keys() {
  std::array<std::string_view, kConfigFieldCount> keys{};
  std::ranges::transform(kConfigFieldTable, keys.begin(), &ConfigFieldInfo::key);
  return keys;
}

std::filesystem::path unreadable_copy_path(const std::filesystem::path& path) {
  auto copy = path;
  copy += ".bad";
  return copy;
}

// Loading turns an unreadable file into the defaults, and the save that
// follows would overwrite the player's values for good. Keep the old bytes
// once, beside the file, before the first overwrite.
void keep_unreadable_file(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  if (!bytes || parse_config_text(decode_text(*bytes))) return;
  const auto copy = unreadable_copy_path(path);
  std::error_code error;
  if (std::filesystem::exists(copy, error) || error) return;
  // A failure here must not stop the save itself.
  (void)write_atomic(copy, *bytes);
}

}  // namespace

constinit const std::array<std::string_view, kConfigFieldCount> kConfigKeys = make_config_keys();

constinit const std::array<std::string_view, 14> kAvatarActions = {
    "idle", "walk",    "run", "wave", "cheer", "dance",  "crouch",
    "sit",  "rummage", "hit", "swim", "fly",   "flaunt", "elytra",
};

Config default_config() { return Config{}; }

std::optional<std::size_t> config_field(std::string_view key) {
  const auto found = std::ranges::find(kConfigKeys, key);
  if (found == kConfigKeys.end()) return std::nullopt;
  return static_cast<std::size_t>(found - kConfigKeys.begin());
}

std::filesystem::path config_path() { return config_dir() / "Config.json"; }

Config load_config() {
  const auto bytes = read_file(config_path());
  if (!bytes) return normalize_config(default_config());
  auto parsed = parse_config_text(decode_text(*bytes));
  return normalize_config(parsed ? std::move(*parsed) : default_config());
}

IoResult save_config_file(const Config& config) {
  const auto path = config_path();
  keep_unreadable_file(path);
  return write_atomic(path, serialize_config_pretty(config));
}

}  // namespace tesk::core
