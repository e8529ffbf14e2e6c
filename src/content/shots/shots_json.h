#pragma once
// Screenshots as JSON. Kept apart from shots.h so that the records stay cheap
// to include; only code that writes JSON includes this.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/shots/shots.h"

namespace tesk::content::shots {

[[nodiscard]] inline nlohmann::ordered_json shot_json(const Shot& shot) {
  nlohmann::ordered_json out;
  out["path"] = shot.path;
  out["name"] = shot.name;
  out["takenAt"] = shot.takenAt;
  out["bytes"] = shot.bytes;
  return out;
}

[[nodiscard]] inline nlohmann::ordered_json shot_list_json(const std::vector<Shot>& shots) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& shot : shots) out.push_back(shot_json(shot));
  return out;
}

// A JSON array of Shot objects, compact.
[[nodiscard]] inline std::string serialize_shot_list(const std::vector<Shot>& shots) {
  // File names are bytes from the disk; a stray byte must not stop the record.
  return shot_list_json(shots).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tesk::content::shots
