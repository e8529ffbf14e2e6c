/*
 * Installs a downloaded document as a profile file and a record in the profiles index.
 * install_document checks the ids, parses and hashes the body, and only then takes the index lock.
 * Under it, register_document looks for an earlier install with the same source and hash; without
 * one it picks a name and writes the file, and in both cases it rewrites the index. The reply is
 * built from a fresh list while the lock is still held.
 */
#include "community/profiles/profile_install.h"

#include <system_error>

#include "community/profiles/profile_list.h"
#include "community/profiles/profiles_index.h"
#include "core/ascii.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/text.h"
#include "core/try.h"

namespace tesk::community {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t kNameScalars = 72;
constexpr std::size_t kServerScalars = 255;
constexpr int kDefaultIcon = 3;

// Parsed JSON integers that are not negative are held unsigned and compared as such, because a
// value above the signed range would turn negative if read as int64. That branch does not look at
// low, so low must not be above 0. A number written as 3.0 is no integer and gives nullopt.
std::optional<std::int64_t> integer_in(const json& value, std::int64_t low, std::int64_t high) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(high)) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  const auto number = value.get<std::int64_t>();
  if (number < low || number > high) return std::nullopt;
  return number;
}

bool name_taken(std::string_view name, const json& known) {
  // list_profiles shows Default.json under this name whatever the index says, so it counts as
  // taken.
  if (core::equals_ignoring_ascii_case(name, "Default")) return true;
  for (const auto& entry : known) {
    if (core::equals_ignoring_ascii_case(name, json_text_field(entry, "name"))) return true;
  }
  return false;
}

struct Found {
  std::string id;
  std::string name;
};

// The first earlier install of the same document whose file is still there.
std::optional<Found> earlier_install(const fs::path& game_root, const json& known, const std::string& source_id,
                                     const std::string& source_hash) {
  for (const auto& [key, entry] : known.items()) {
    if (json_text_field(entry, "sourceId") != source_id || json_text_field(entry, "sourceHash") != source_hash)
      continue;
    if (!is_plain_file_name(key)) continue;
    std::error_code error;
    // A record whose file is gone is passed over, so the document is installed again. The file's
    // content is not compared, so a profile changed since its install still matches.
    if (!fs::is_regular_file(profile_dir(game_root) / key, error)) continue;
    return Found{json_text_field(entry, "id"), json_text_field(entry, "name")};
  }
  return std::nullopt;
}

core::Result<void> write_profile_file(const fs::path& game_root, const std::string& file_name, const json& document) {
  std::error_code error;
  fs::create_directories(profile_dir(game_root), error);
  if (error) return std::unexpected(core::error_io("profile.writeFailed", error));
  const auto text = TESK_TRY(profile_json_text(document));
  if (auto written = core::write_atomic(profile_dir(game_root) / file_name, text); !written) {
    return std::unexpected(core::error_io("profile.writeFailed", written.error()));
  }
  return {};
}

// Steps that read and rewrite the index; the name of the profile installed or found.
core::Result<std::string> register_document(const fs::path& game_root, const InstallRequest& request, json document,
                                            const std::string& source_hash) {
  auto read = TESK_TRY(read_profiles_index_for_change(game_root));
  json index = read.index;
  json known = profiles_of_index(index);
  const auto source_id = install_source_id(request);

  std::string profile_id;
  std::string name;
  // An earlier copy keeps its own id and name: the title, fileId and recordId of this request go
  // unused.
  if (auto found = earlier_install(game_root, known, source_id, source_hash)) {
    profile_id = std::move(found->id);
    name = std::move(found->name);
  } else {
    document["Profile Data"] = new_profile_data(request.kind, document);
    name = free_profile_name(request.title, known);
    const auto file_name = request.fileId + ".json";
    // The file comes before its record: if writing it fails, the index on disk is left as it was.
    TESK_TRY(write_profile_file(game_root, file_name, document));
    known[file_name] = json{{"id", request.recordId},
                            {"importedStateHash", ""},
                            {"name", name},
                            {"sourceHash", source_hash},
                            {"sourceId", source_id}};
    index["profiles"] = std::move(known);
    profile_id = request.recordId;
  }
  index["version"] = 1;
  if (request.activate) index["active"] = profile_id;
  TESK_TRY(replace_profiles_index(game_root, read, index));
  return name;
}

}  // namespace

std::string install_source_id(const InstallRequest& request) {
  // The prefix keeps a backup from matching a configuration with the same id, and source_of in the
  // profile list recognises backups by it.
  return request.kind == "backup" ? "private-backup:" + request.id : request.id;
}

json new_profile_data(std::string_view kind, const json& document) {
  json data{{"Icon", kDefaultIcon}, {"Server", ""}, {"Type", 0}};
  if (kind != "backup" || !document.is_object()) return data;
  const auto old = document.find("Profile Data");
  if (old == document.end() || !old->is_object()) return data;
  // Each field is judged alone: an Icon of 65 leaves the 3 in place while a text Server is still
  // taken over.
  if (const auto icon = old->find("Icon"); icon != old->end()) {
    if (const auto value = integer_in(*icon, 0, 64)) data["Icon"] = *value;
  }
  if (const auto server = old->find("Server"); server != old->end() && server->is_string()) {
    data["Server"] =
        core::first_scalars(core::erase_scalars_if(server->get<std::string>(), core::is_control), kServerScalars);
  }
  if (const auto type = old->find("Type"); type != old->end()) {
    if (const auto value = integer_in(*type, 0, 1)) data["Type"] = *value;
  }
  return data;
}

std::string free_profile_name(std::string_view title, const json& known_profiles) {
  const auto cleaned = core::erase_scalars_if(core::utf8_lossy(title), core::is_control);
  std::string name = core::first_scalars(core::trim_unicode_whitespace(cleaned), kNameScalars);
  if (name.empty()) name = "Tesk";
  if (!name_taken(name, known_profiles)) return name;
  // With "Foo" and "foo (2)" known, the title "Foo" becomes "Foo (3)". The number is added after
  // the cut, so a name of 72 characters grows to 76 with " (2)".
  for (int k = 2; k <= 999; ++k) {
    auto candidate = name + " (" + std::to_string(k) + ")";
    if (!name_taken(candidate, known_profiles)) return candidate;
  }
  // With all numbers used the name repeats; file name and id come from the request, not from the
  // name.
  return name;
}

core::Result<nlohmann::ordered_json> install_document(const fs::path& game_root, const InstallRequest& request,
                                                      std::string_view body, std::mutex& index_lock) {
  for (const auto* id : {&request.fileId, &request.recordId, &request.id}) {
    if (!is_uuid_text(*id)) return std::unexpected(core::error_key("profile.invalid"));
  }
  auto document = parse_json_object(body);
  if (!document) return std::unexpected(core::error_key("profile.invalid"));
  // Taken over the body as received, not over the file written, whose "Profile Data" is replaced;
  // this way a later download of the same bytes matches.
  const auto source_hash = core::sha256_hex(body);
  // The list is read under the lock too, so it never shows another install half-way.
  const std::scoped_lock lock(index_lock);
  auto registered = TESK_TRY(register_document(game_root, request, std::move(*document), source_hash));
  nlohmann::ordered_json reply;
  reply["name"] = std::move(registered);
  reply["profiles"] = profile_entries_json(list_profiles(game_root));
  return reply;
}

}  // namespace tesk::community
