/*
 * Finds, reads and rewrites the client's JSON index of profiles below the game folder. Listing
 * uses read_profiles_index, which turns any failure into an empty object. A change starts with
 * read_profiles_index_for_change and ends with replace_profiles_index, which needs that same
 * IndexForChange to know whether old bytes must be set aside first.
 */
#include "community/profiles/profiles_index.h"

#include <system_error>

#include "core/ascii.h"
#include "core/files.h"
#include "core/json_body.h"
#include "core/try.h"

namespace tesk::community {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path client_dir(const fs::path& game_root) { return game_root / "game" / "tesk"; }
fs::path profiles_index_path(const fs::path& game_root) { return client_dir(game_root) / "profiles-index.json"; }
fs::path profile_dir(const fs::path& game_root) { return client_dir(game_root) / "profile"; }

std::string json_text_field(const json& value, std::string_view key) {
  if (!value.is_object()) return {};
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The dashes split the text into groups of 8, 4, 4, 4 and 12 digits; the same 32 digits
    // without dashes already fail the length check.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!core::is_hex_digit(c)) {
      return false;
    }
  }
  return true;
}

bool is_plain_file_name(std::string_view key) {
  // Both slashes are refused on every platform, and a NUL because it would end the name early in a
  // C file call. "..json" passes, since only the exact names "." and ".." are special.
  return !key.empty() && key != "." && key != ".." && key.find_first_of("/\\") == std::string_view::npos &&
         key.find('\0') == std::string_view::npos;
}

std::optional<json> parse_json_object(std::string_view bytes) {
  auto parsed = core::parse_json(bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

json read_profiles_index(const fs::path& game_root) {
  const auto bytes = core::read_file_at_most(profiles_index_path(game_root), kMaxProfilesIndexBytes);
  if (!bytes) return json::object();
  return parse_json_object(*bytes).value_or(json::object());
}

core::Result<IndexForChange> read_profiles_index_for_change(const fs::path& game_root) {
  auto bytes = core::read_file_at_most(profiles_index_path(game_root), kMaxProfilesIndexBytes);
  if (!bytes) {
    // An absent index is an ordinary start: the default value is an empty object with nothing to
    // set aside.
    if (bytes.error() == std::errc::no_such_file_or_directory) return IndexForChange{};
    return std::unexpected(core::error_io("profile.writeFailed", bytes.error()));
  }
  if (auto parsed = parse_json_object(*bytes)) return IndexForChange{std::move(*parsed), false, {}};
  // Valid JSON of another kind, such as "[]", also ends here, so its bytes are kept too.
  return IndexForChange{json::object(), true, std::move(*bytes)};
}

json profiles_of_index(const json& index) {
  const auto found = index.find("profiles");
  if (found == index.end() || !found->is_object()) return json::object();
  // This is a copy; edits to it reach the index only when the caller stores it back under
  // "profiles".
  return *found;
}

core::Result<std::string> profile_json_text(const json& value) {
  try {
    return value.dump(2);
  } catch (const json::exception& error) {
    return std::unexpected(core::error_json("profile.writeFailed", core::JsonError{error.what()}));
  }
}

core::Result<void> write_profiles_index(const fs::path& game_root, const json& index) {
  const auto text = TESK_TRY(profile_json_text(index));
  if (auto written = core::write_atomic(profiles_index_path(game_root), text); !written) {
    return std::unexpected(core::error_io("profile.writeFailed", written.error()));
  }
  return {};
}

core::Result<void> replace_profiles_index(const fs::path& game_root, const IndexForChange& read, const json& index) {
  if (read.unparsable) {
    auto aside = profiles_index_path(game_root);
    aside += ".bad";
    // The copy has to succeed first; if it fails, the unparsable index stays where it is.
    if (auto kept = core::write_atomic(aside, read.original); !kept) {
      return std::unexpected(core::error_io("profile.writeFailed", kept.error()));
    }
  }
  return write_profiles_index(game_root, index);
}

}  // namespace tesk::community
