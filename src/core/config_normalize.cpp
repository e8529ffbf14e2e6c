#include <algorithm>
#include <cmath>

#include "core/ascii.h"
#include "core/config.h"
#include "core/text.h"
#include "platform/path_rules.h"

namespace tesk::core {
namespace {

constexpr std::size_t kTitleScalars = 64;
constexpr std::size_t kJvmArgsScalars = 512;

// Records may be built by hand or by the page; invalid bytes become U+FFFD so
// the written file always reads back as the same record.
std::string trimmed(const std::string& text) { return std::string(trim_unicode_whitespace(utf8_lossy(text))); }

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
  return std::ranges::find(allowed, value) != allowed.end();
}

bool is_whitespace_control(char32_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x85; }
// A tab or line break between two flags must stay a separator, or the two
// flags glue into one the JVM refuses; other controls are simply dropped.
std::string clean_jvm_args(const std::string& raw) {
  const std::string text = utf8_lossy(raw);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto scalar = next_utf8_scalar(text, pos);
    if (is_whitespace_control(scalar.value))
      out += ' ';
    else if (!is_control(scalar.value))
      out.append(text, pos, scalar.length);
    pos += scalar.length;
  }
  return first_scalars(trim_unicode_whitespace(out), kJvmArgsScalars);
}

double clamp_fraction(double value, double fallback) {
  return std::isfinite(value) ? std::clamp(value, 0.05, 0.95) : fallback;
}

}  // namespace

Config normalize_config(Config config) {
  config.gameWindowTitle = first_scalars(trimmed(config.gameWindowTitle), kTitleScalars);
  config.memoryGb = std::clamp<std::int64_t>(config.memoryGb, 1, 8);
  if (config.themeId < 0 || config.themeId > 6) config.themeId = 0;
  config.glassStrength = std::clamp<std::int64_t>(config.glassStrength, 0, 200);
  if (!is_one_of(config.language, {"zh_cn", "zh_tw", "en_us", "ja_jp"})) config.language.clear();

  config.gameRoot = trimmed(config.gameRoot);
  if (!platform::is_absolute_folder_text(config.gameRoot)) config.gameRoot.clear();

  if (!is_one_of(config.gameChannel, {"stable", "beta"})) config.gameChannel = "stable";
  if (!is_one_of(config.launcherChannel, {"stable", "beta"})) config.launcherChannel = "stable";
  if (std::ranges::find(kAvatarActions, config.avatarAction) == kAvatarActions.end()) config.avatarAction = "idle";

  // Both sizes are set or both are 0 (the game's own default).
  config.windowWidth = config.windowWidth <= 0 ? 0 : std::clamp<std::int64_t>(config.windowWidth, 320, 7680);
  if (config.windowHeight <= 0 || config.windowWidth == 0) {
    config.windowWidth = 0;
    config.windowHeight = 0;
  } else {
    config.windowHeight = std::clamp<std::int64_t>(config.windowHeight, 240, 4320);
  }

  config.jvmArgs = clean_jvm_args(config.jvmArgs);
  config.backdropFootX = clamp_fraction(config.backdropFootX, 0.625);
  config.backdropFootY = clamp_fraction(config.backdropFootY, 0.78);
  return config;
}

}  // namespace tesk::core
