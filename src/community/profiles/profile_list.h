#pragma once
// The page's view of the game client's profiles: one entry per profile file,
// the default profile first, then by lower-cased name.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesk::community {

struct ProfileEntry {
  std::string id;  // empty for a file the index does not know
  std::string name;
  bool active = false;
  bool isDefault = false;
  std::string source;  // "local", "community" or "backup"
  std::string server;

  friend bool operator==(const ProfileEntry&, const ProfileEntry&) = default;
};

// Never fails: what cannot be read gives fewer facts, and a missing folder no entries.
[[nodiscard]] std::vector<ProfileEntry> list_profiles(const std::filesystem::path& game_root);

// {"id", "name", "active", "default", "source", "server"} in that order.
[[nodiscard]] nlohmann::ordered_json profile_entries_json(const std::vector<ProfileEntry>& entries);

}  // namespace tesk::community
