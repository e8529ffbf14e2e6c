#pragma once
// The game client's profile folder and its index file "profiles-index.json",
// which the launcher shares with the client. Both are read leniently (a missing
// key or one of another type counts as empty) and rewritten as whole objects
// with every key they do not touch kept.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace tesk::community {

// Worked out from the game folder on every call.
[[nodiscard]] std::filesystem::path client_dir(const std::filesystem::path& game_root);
[[nodiscard]] std::filesystem::path profiles_index_path(const std::filesystem::path& game_root);
[[nodiscard]] std::filesystem::path profile_dir(const std::filesystem::path& game_root);

// Installed profiles come from documents of at most 300 KiB; a profile file
// above the first bound, or an index above the second, is not read (a listing
// skips it, a change refuses it).
inline constexpr std::size_t kMaxProfileFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxProfilesIndexBytes = 4 * 1024 * 1024;

// The text under the key when the value is an object and that key holds a text;
// otherwise the empty text.
[[nodiscard]] std::string json_text_field(const nlohmann::json& value, std::string_view key);

// 36 bytes, "-" at 8, 13, 18 and 23, a hexadecimal digit of either case elsewhere.
[[nodiscard]] bool is_uuid_text(std::string_view text);

// Whether an index key (written by another program) may be joined to the
// profile folder: a plain file name, never a path or "." or "..".
[[nodiscard]] bool is_plain_file_name(std::string_view key);

// The bytes as a JSON object (nesting capped), or nothing when they are no object.
[[nodiscard]] std::optional<nlohmann::json> parse_json_object(std::string_view bytes);

// The index as an object; a missing, unreadable or unparsable file, or one whose
// top level is no object, reads as an empty object. For listing.
[[nodiscard]] nlohmann::json read_profiles_index(const std::filesystem::path& game_root);

// The index about to be changed and written back. A file that cannot be read
// (other than absent) fails with "profile.writeFailed", so a passing read error
// never wipes the registrations; one that does not parse reads as empty but
// remembers its bytes, which the write keeps aside before replacing them.
struct IndexForChange {
  nlohmann::json index = nlohmann::json::object();
  bool unparsable = false;
  std::string original;
};
[[nodiscard]] core::Result<IndexForChange> read_profiles_index_for_change(const std::filesystem::path& game_root);

// The "profiles" object of the index, or an empty object.
[[nodiscard]] nlohmann::json profiles_of_index(const nlohmann::json& index);

// Pretty JSON (two-space indent, keys sorted) written atomically;
// "profile.writeFailed" with the error's text when that fails.
[[nodiscard]] core::Result<void> write_profiles_index(const std::filesystem::path& game_root,
                                                      const nlohmann::json& index);

// Writes a changed index, first keeping an unparsable original beside it as
// "profiles-index.json.bad".
[[nodiscard]] core::Result<void> replace_profiles_index(const std::filesystem::path& game_root,
                                                        const IndexForChange& read, const nlohmann::json& index);

// Two-space pretty JSON as the game client's files are written;
// "profile.writeFailed" when a text cannot be serialised.
[[nodiscard]] core::Result<std::string> profile_json_text(const nlohmann::json& value);

}  // namespace tesk::community
