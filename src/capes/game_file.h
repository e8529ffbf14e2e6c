#pragma once
// The selection file the game client reads: one Java properties line per
// player, "<uuid>.selected=<value>", in <game root>/game/tesk. Lines of other
// players, comments and blank lines belong to others and are kept as they are.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/file_locks.h"
#include "core/files.h"

namespace tesk::capes {

struct OfficialCapes;

[[nodiscard]] std::filesystem::path cape_selections_path(const std::filesystem::path& root);

// The file as text (invalid UTF-8 replaced); empty when missing or unreadable.
[[nodiscard]] std::string read_cape_selections_file(const std::filesystem::path& root);

// One properties line as (key, value) with escapes resolved; nothing for a
// comment or a blank line.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> parse_properties_line(std::string_view line);

// The value of "<uuid>.selected" (the first such line), if any.
[[nodiscard]] std::optional<std::string> read_cape_selection(const std::filesystem::path& root, std::string_view uuid);

// Replaces the player's lines with one "<uuid>.selected=<value>" at the end,
// under the file's lock so that no other player's line is lost.
[[nodiscard]] core::IoResult write_cape_selection(core::FileLocks& locks, const std::filesystem::path& root,
                                                  std::string_view uuid, std::string_view value);

// The escaped form of a value as the file stores it.
[[nodiscard]] std::string escape_properties_value(std::string_view value);

// The file value for a page cape key, and the worn key read back from a value.
// official is the player's official capes, or nothing when none are known.
[[nodiscard]] std::string selection_value(std::string_view key);
[[nodiscard]] std::string worn_key_from_selection(const std::optional<std::string>& value,
                                                  const OfficialCapes* official);

}  // namespace tesk::capes
