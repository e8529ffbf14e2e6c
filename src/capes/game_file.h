#pragma once
// The selection file the game client reads: one Java properties line per
// player, "<uuid>.selected=<value>", in <game root>/game/tesk. Lines of other
// players, comments and blank lines belong to others and are kept byte for
// byte; a line ending in a backslash continues its property on the next one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_locks.h"
#include "core/files.h"

namespace tesk::capes {

struct OfficialCapes;

[[nodiscard]] std::filesystem::path cape_selections_path(const std::filesystem::path& root);

// One properties line as (key, value) with escapes resolved; nothing for a
// comment or a blank line.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> parse_properties_line(std::string_view line);

// Every property of a file's bytes in order, continuations joined (invalid
// UTF-8 read as U+FFFD).
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_properties(std::string_view text);

// The value of "<uuid>.selected" (the first such line), if any.
[[nodiscard]] std::optional<std::string> read_cape_selection(const std::filesystem::path& root, std::string_view uuid);

// The file's bytes with the player's properties replaced by one
// "<uuid>.selected=<value>" line at the end; every other line as it was.
[[nodiscard]] std::string edit_cape_selections(std::string_view text, std::string_view uuid, std::string_view value);

// Replaces the player's lines in the file with one "<uuid>.selected=<value>" at
// the end, under the file's lock so that no other player's line is lost.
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
