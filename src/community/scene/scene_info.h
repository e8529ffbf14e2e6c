#pragma once
// One home scene as the maker publishes it, how its fields are read from the
// web API's answer and from the cache file, and its JSON forms.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::community {

struct SceneInfo {
  std::string id;  // 1 to 64 ASCII letters, digits or "-"
  std::uint64_t revision = 1;
  std::optional<std::uint64_t> endsAt;  // Unix milliseconds; none: no end
  double footX = 0.625;
  double footY = 0.78;
  std::optional<std::string> action;   // one of the avatar actions
  std::optional<std::string> caption;  // at most 40 characters
  std::string photoType;               // "image/png", "image/jpeg" or "image/webp"

  friend bool operator==(const SceneInfo&, const SceneInfo&) = default;
};

// The three photo types a scene may have.
[[nodiscard]] bool is_scene_photo_type(std::string_view type);

// The lenient date-time reader of "endsAt" texts ("2025-01-31T16:00:00+08:00"):
// Unix milliseconds, saturating at the largest value; none for text it cannot
// read and for instants before 1970.
[[nodiscard]] std::optional<std::uint64_t> parse_ends_at(std::string_view text);

// Without control characters (C0, DEL and C1), at most 40 characters; none
// when nothing but white space is left.
[[nodiscard]] std::optional<std::string> clean_caption(std::string_view text);

// The scene of the web API's answer {"scene": {...}}, every field normalised;
// none when there is no valid scene (no object, a bad id, a photo type
// other than the three).
[[nodiscard]] std::optional<SceneInfo> read_service_scene(const nlohmann::json& answer);

// The cached scene file; none when it does not hold a scene whose id and
// photo type pass the same checks as the service's.
[[nodiscard]] std::optional<SceneInfo> read_scene_file(std::string_view text);

// The eight keys in declared order, null for the absent ones.
[[nodiscard]] nlohmann::ordered_json scene_json(const SceneInfo& scene);

}  // namespace tesk::community
