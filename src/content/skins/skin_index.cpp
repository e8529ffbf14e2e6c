/*
 * Keeps the list of saved skins in a JSON file and maps skin ids to picture paths. Reading is all
 * or nothing: text becomes a document, each value becomes a Saved entry, and one bad value makes
 * the whole index broken. Changes run through edit_skin_index, which reads, edits, sets a broken
 * file aside and then writes. That order matters, because the write replaces whatever is at the
 * index path.
 */
#include "content/skins/skin_index.h"

#include <chrono>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/ascii.h"
#include "core/files.h"
#include "core/json_document.h"
#include "core/paths.h"
#include "core/try.h"

namespace tesk::content::skins {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

std::optional<Saved> entry_of(const core::JsonDocument& document, const json& value) {
  if (!value.is_object() || document.duplicate_in(value) != nullptr) return std::nullopt;
  const auto id = value.find("id");
  const auto name = value.find("name");
  const auto slim = value.find("slim");
  const auto added = value.find("addedAt");
  // Optional, unlike the other keys: without it the arms count as detected, but a value of another
  // type still spoils the entry.
  const auto chosen = value.find("armsChosen");
  if (id == value.end() || !id->is_string()) return std::nullopt;
  if (name == value.end() || !name->is_string()) return std::nullopt;
  if (slim == value.end() || !slim->is_boolean()) return std::nullopt;
  // Unix milliseconds: a whole number that is not negative.
  if (added == value.end() || !added->is_number_unsigned()) return std::nullopt;
  if (chosen != value.end() && !chosen->is_boolean()) return std::nullopt;
  // The id's form is not checked here; skin_file_path refuses a bad one later. Unknown keys are
  // ignored and so vanish at the next save.
  return Saved{id->get<std::string>(), name->get<std::string>(), slim->get<bool>(),
               chosen != value.end() && chosen->get<bool>(), added->get<std::uint64_t>()};
}

}  // namespace

std::uint64_t unix_millis_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // Casting a negative count would wrap to a huge time: -1 would become 18446744073709551615.
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

fs::path skins_dir() { return core::data_root() / "skins"; }

fs::path skin_index_path() { return skins_dir() / "index.json"; }

bool is_skin_id(std::string_view id) {
  // Exactly 20 digits, as in "0123456789abcdef0123". Dots, slashes and upper-case letters all
  // fail, so an id cannot carry a path.
  if (id.size() != 20) return false;
  for (const char c : id) {
    if (!core::is_lower_hex_digit(c)) return false;
  }
  return true;
}

std::optional<fs::path> skin_file_path(std::string_view id) {
  if (!is_skin_id(id)) return std::nullopt;
  return skins_dir() / (std::string(id) + ".png");
}

IndexRead parse_skin_index(std::string_view text) {
  const IndexRead broken{{}, true};
  auto document = core::parse_json_document(text);
  if (!document || !document->root.is_array()) return broken;
  IndexRead read;
  read.entries.reserve(document->root.size());
  for (const auto& value : document->root) {
    auto entry = entry_of(*document, value);
    // Entries already read are dropped as well; returning them as a sound index would let the next
    // save overwrite the rest.
    if (!entry) return broken;
    read.entries.push_back(std::move(*entry));
  }
  return read;
}

IndexRead read_skin_index_file() {
  const auto path = skin_index_path();
  auto text = core::read_file_at_most(path, kMaxSkinIndexBytes);
  if (!text) {
    // fs::exists runs before the error is tested. A missing file sets neither, while a file whose
    // state cannot be determined sets the error and counts as broken.
    std::error_code error;
    // Only a file that is there and cannot be read is worth keeping aside.
    return IndexRead{{}, fs::exists(path, error) || error};
  }
  return parse_skin_index(*text);
}

// Drops the broken flag, so to readers a damaged index looks like an empty library.
std::vector<Saved> read_skin_index() { return read_skin_index_file().entries; }

core::Result<std::string> serialize_skin_index(const std::vector<Saved>& entries) {
  json array = json::array();
  for (const auto& entry : entries) {
    // The ordered JSON type keeps the keys in the sequence written here.
    array.push_back(json{{"id", entry.id},
                         {"name", entry.name},
                         {"slim", entry.slim},
                         {"armsChosen", entry.armsChosen},
                         {"addedAt", entry.addedAt}});
  }
  // dump throws on text that is not valid UTF-8; the exception becomes an ordinary error before
  // the file is touched.
  try {
    return array.dump(2);
  } catch (const json::exception& error) {
    return std::unexpected(core::error_json("skin.saveFailed", core::JsonError{error.what()}));
  }
}

core::Result<void> write_skin_index(const std::vector<Saved>& entries) {
  auto text = TESK_TRY(serialize_skin_index(entries));
  if (auto written = core::write_atomic(skin_index_path(), text); !written)
    return std::unexpected(core::error_io("skin.saveFailed", written.error()));
  return {};
}

namespace detail {

core::Result<void> set_broken_index_aside() {
  const auto index = skin_index_path();
  auto aside = index;
  // += extends the file name where / would add a folder level. The time gives copies set aside at
  // different milliseconds different names.
  aside += ".broken-" + std::to_string(unix_millis_now());
  std::error_code error;
  fs::rename(index, aside, error);
  // If the index has meanwhile disappeared, nothing is left to protect and the save may go on.
  if (error && fs::exists(index)) return std::unexpected(core::error_io("skin.saveFailed", error));
  return {};
}

}  // namespace detail

}  // namespace tesk::content::skins
