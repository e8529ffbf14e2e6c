/*
 * Builds the profile list by walking the profile folder and joining each JSON file with its index
 * record, found by file name. The folder decides what is listed: a record without a file gives no
 * entry, while a file without a record still gives one. The server is read from the profile file
 * itself, the source from the record. The sorted list can then be turned into JSON for the page.
 * No lock is taken here; the commands hold the index lock around the call.
 */
#include "community/profiles/profile_list.h"

#include <algorithm>
#include <system_error>

#include "community/profiles/profiles_index.h"
#include "community/profiles/unicode_lower.h"
#include "core/files.h"
#include "core/text.h"

namespace tesk::community {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kJson = ".json";
constexpr std::string_view kBackupPrefix = "private-backup:";

// Longer than 4 bytes and ending in ".json" in any case: ".json" itself counts.
bool ends_in_json_any_case(std::string_view name) {
  // Guards the subtraction below, which would wrap around for a shorter name.
  if (name.size() < kJson.size()) return false;
  const auto tail = name.substr(name.size() - kJson.size());
  return std::equal(tail.begin(), tail.end(), kJson.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

// "a.json.json" shows as "a"; an upper-case ".JSON" stays.
std::string without_json_suffixes(std::string name) {
  while (name.ends_with(kJson)) name.resize(name.size() - kJson.size());
  return name;
}

std::string server_of(const fs::path& file) {
  const auto bytes = core::read_file_at_most(file, kMaxProfileFileBytes);
  if (!bytes) return {};
  const auto document = parse_json_object(*bytes);
  if (!document) return {};
  const auto data = document->find("Profile Data");
  if (data == document->end()) return {};
  return json_text_field(*data, "Server");
}

// An id starting with the prefix is a backup, another non-empty id a community install, and an
// empty one a local file.
std::string source_of(std::string_view source_id) {
  if (source_id.starts_with(kBackupPrefix)) return "backup";
  return source_id.empty() ? "local" : "community";
}

}  // namespace

std::vector<ProfileEntry> list_profiles(const fs::path& game_root) {
  const auto index = read_profiles_index(game_root);
  const auto known = profiles_of_index(index);
  const auto active_text = json_text_field(index, "active");

  std::vector<ProfileEntry> entries;
  std::error_code error;
  fs::directory_iterator folder(profile_dir(game_root), error);
  if (error) return entries;
  // Stepped with increment and an error code, since ++ may throw; a failure ends the walk and
  // keeps the entries found so far.
  for (const fs::directory_iterator end; folder != end; folder.increment(error)) {
    if (error) break;
    const auto name = core::utf8_lossy(folder->path().filename().string());
    std::error_code kind_error;
    if (!ends_in_json_any_case(name) || !fs::is_regular_file(folder->path(), kind_error)) continue;
    const auto meta = known.find(name);
    const json none;
    const json& record = meta == known.end() ? none : *meta;
    ProfileEntry entry;
    entry.isDefault = name == "Default.json";
    entry.id = json_text_field(record, "id");
    // Default.json may have no id in the index; "default" is the id use_profile accepts for it.
    if (entry.id.empty() && entry.isDefault) entry.id = "default";
    entry.name = entry.isDefault ? "Default" : json_text_field(record, "name");
    if (entry.name.empty()) entry.name = without_json_suffixes(name);
    entry.server = server_of(folder->path());
    entry.source = source_of(json_text_field(record, "sourceId"));
    entry.active = entry.id == active_text || (active_text.empty() && entry.isDefault);
    entries.push_back(std::move(entry));
  }

  std::vector<std::pair<std::string, ProfileEntry>> keyed;
  keyed.reserve(entries.size());
  // The key is made once per entry rather than in each comparison. The stable sort below keeps
  // entries with equal keys, such as "Foo" and "foo", in folder order.
  for (auto& entry : entries) keyed.emplace_back(unicode_lower(entry.name), std::move(entry));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.isDefault != b.second.isDefault) return a.second.isDefault;
    return a.first < b.first;
  });
  entries.clear();
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
  return entries;
}

nlohmann::ordered_json profile_entries_json(const std::vector<ProfileEntry>& entries) {
  // Starts as an array, so an empty list becomes [] and not null.
  auto out = nlohmann::ordered_json::array();
  for (const auto& entry : entries) {
    nlohmann::ordered_json item;
    item["id"] = entry.id;
    item["name"] = entry.name;
    item["active"] = entry.active;
    item["default"] = entry.isDefault;
    item["source"] = entry.source;
    item["server"] = entry.server;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace tesk::community
