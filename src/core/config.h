#pragma once
// The player's settings, "Config.json" in the config folder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"

namespace tesk::core {

// Field order is the key order of the JSON object and of the array form.
struct Config {
  std::string gameWindowTitle;
  std::int64_t memoryGb = 2;
  std::int64_t themeId = 0;
  std::int64_t glassStrength = 70;
  std::string language;
  std::string gameRoot;
  std::string gameChannel = "stable";
  std::string launcherChannel = "stable";
  std::string avatarAction = "idle";
  std::int64_t windowWidth = 0;
  std::int64_t windowHeight = 0;
  bool fullscreen = false;
  std::string jvmArgs;
  bool sceneDaylight = true;
  double backdropFootX = 0.625;
  double backdropFootY = 0.78;
  bool lowSpec = false;
  bool capeAccent = false;
  bool siteScene = true;

  friend bool operator==(const Config&, const Config&) = default;
};

inline constexpr std::size_t kConfigFieldCount = 19;
extern const std::array<std::string_view, kConfigFieldCount> kConfigKeys;
extern const std::array<std::string_view, 14> kAvatarActions;

[[nodiscard]] Config default_config();
[[nodiscard]] Config normalize_config(Config config);

[[nodiscard]] std::filesystem::path config_path();
// The stored settings, or the defaults when the file is missing or invalid;
// always normalised. Never fails and never writes.
[[nodiscard]] Config load_config();
// Reads settings text under the file's strict rules (exact keys, no duplicate
// keys, strict integers, the array form); the error text says what was wrong.
[[nodiscard]] std::expected<Config, std::string> parse_config_text(std::string_view text);

// Writes "Config.json". A present file that does not read back as settings is
// first kept once as "Config.json.bad", so the player's values are not lost.
[[nodiscard]] IoResult save_config_file(const Config& config);

[[nodiscard]] std::string serialize_config(const Config& config);         // compact
[[nodiscard]] std::string serialize_config_pretty(const Config& config);  // two-space indent, no final line feed

[[nodiscard]] std::optional<std::size_t> config_field(std::string_view key);

[[nodiscard]] std::vector<std::string> parse_jvm_args(std::string_view text);

}  // namespace tesk::core
