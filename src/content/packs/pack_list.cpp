/*
 * Builds the packs page's rows from the resourcepacks folder and the pack line of options.txt,
 * without writing to either. list_resource_packs reads the enabled names once, opens each entry as
 * a pack source, drops what has no readable root pack.mcmeta, and sorts the packs in use to the
 * front. The path helpers, resolve_pack_path and pack_format_of also serve the code that changes
 * options.txt or reads previews, so all of it agrees on where packs lie and what a format is.
 */
#include "content/packs/pack_list.h"

#include <algorithm>
#include <system_error>

#include "content/packs/pack_source.h"
#include "content/packs/pack_text.h"
#include "core/ascii.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/locale_text.h"

namespace tesk::content::packs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPacksLine = "resourcePacks:";
// The game's options.txt is a few KB; a larger one is read as holding no packs.
constexpr std::size_t kMaxOptionsFileBytes = 1024 * 1024;

bool all_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The game writes options.txt in its JVM's default charset, the locale's.
std::string options_text(std::string_view bytes) {
  // Plain ASCII skips the conversion. Other bytes are read in the locale's charset, and as UTF-8
  // only when that fails.
  if (all_ascii(bytes)) return std::string(bytes);
  if (auto decoded = platform::locale_to_utf8(bytes)) return std::move(*decoded);
  return core::utf8_lossy(bytes);
}

bool ends_in_zip(std::string_view name) {
  if (name.size() < 4) return false;
  return core::lowered_ascii(name.substr(name.size() - 4)) == ".zip";
}

// Lowers one scalar at a time for an order that ignores case beyond ASCII too. Comparing the
// resulting UTF-8 bytes gives code point order.
std::string sort_key(std::string_view name) {
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    const auto scalar = core::next_utf8_scalar(name, at);
    at += scalar.length;
    core::append_utf8(out, platform::unicode_lower(scalar.value));
  }
  return out;
}

// The pack's description and format from its root pack.mcmeta; nothing when
// there is no readable one (then it is no pack).
struct Mcmeta {
  std::string description;
  std::optional<std::uint64_t> format;
};
// Two kinds of failure differ here: without the file there is no result and the entry is not
// listed, but a file with broken JSON or no "pack" object gives an empty Mcmeta, so the pack still
// appears.
std::optional<Mcmeta> read_mcmeta(const PackSource& source) {
  const auto bytes = read_pack_file(source, "pack.mcmeta", kMaxMcmetaBytes);
  if (!bytes) return std::nullopt;
  Mcmeta meta;
  const auto value = parse_pack_json(strip_utf8_bom(*bytes));
  if (!value || !value->is_object()) return meta;
  const auto pack = value->find("pack");
  if (pack == value->end() || !pack->is_object()) return meta;
  // The text is made valid UTF-8 before it is cut, so the limit counts whole scalar values and
  // splits none.
  if (const auto description = pack->find("description"); description != pack->end())
    meta.description = core::first_scalars(core::utf8_lossy(flatten_text_component(*description)), kMaxDescription);
  meta.format = pack_format_of(*value);
  return meta;
}

}  // namespace

fs::path working_folder(const fs::path& game_root) { return game_root / "game"; }
fs::path options_path(const fs::path& working) { return working / "options.txt"; }
fs::path packs_folder(const fs::path& working) { return working / "resourcepacks"; }

std::optional<std::uint64_t> pack_format_of(const nlohmann::json& mcmeta) {
  if (!mcmeta.is_object()) return std::nullopt;
  const auto pack = mcmeta.find("pack");
  if (pack == mcmeta.end() || !pack->is_object()) return std::nullopt;
  const auto format = pack->find("pack_format");
  if (format == pack->end()) return std::nullopt;
  // The JSON parser stores non-negative integers as unsigned; the signed case below covers values
  // built in code. A fraction such as 1.0 or a negative number gives no format.
  if (format->is_number_unsigned()) return format->get<std::uint64_t>();
  if (format->is_number_integer() && format->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(format->get<std::int64_t>());
  return std::nullopt;
}

std::vector<std::string> read_enabled_packs(const fs::path& working) {
  const auto bytes = core::read_file_at_most(options_path(working), kMaxOptionsFileBytes);
  if (!bytes) return {};
  const auto split = split_text_lines(*bytes);
  const auto line = std::find_if(split.lines.begin(), split.lines.end(),
                                 [](std::string_view l) { return l.starts_with(kPacksLine); });
  if (line == split.lines.end()) return {};
  // Only the part after the key is decoded, as the key itself is ASCII.
  const std::string text = options_text(line->substr(kPacksLine.size()));
  const auto value = parse_pack_json(core::trim_unicode_whitespace(text));
  if (!value || !value->is_array()) return {};
  std::vector<std::string> names;
  for (const auto& element : *value) {
    // One wrong element drops the whole list, since leaving it out would shift the places of the
    // names before it, which are counted from the end.
    if (!element.is_string()) return {};
    names.push_back(element.get<std::string>());
  }
  return names;
}

// Walks with its own stack instead of recursion, so deep folders do not use up the call stack. A
// folder that cannot be opened or a file without a readable size adds nothing to the sum.
std::uint64_t folder_pack_bytes(const fs::path& folder) {
  std::uint64_t sum = 0;
  std::uint64_t seen = 0;
  std::vector<fs::path> stack{folder};
  while (!stack.empty()) {
    const fs::path next = std::move(stack.back());
    stack.pop_back();
    std::error_code error;
    fs::directory_iterator listing(next, error);
    if (error) continue;
    for (const auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
      if (error) break;
      // Folders and links count too, so the limit bounds the work and not just the files. Beyond
      // it the sum so far is the answer.
      if (++seen > kMaxFolderWalkEntries) return sum;
      std::error_code status_error;
      // symlink_status looks at the link itself; plain status would follow it, and a link to a
      // parent folder could then be walked in circles.
      const auto status = listing->symlink_status(status_error);
      if (status_error || fs::is_symlink(status)) continue;
      if (fs::is_directory(status)) {
        stack.push_back(listing->path());
        continue;
      }
      const auto size = listing->file_size(status_error);
      if (!status_error) sum += size;
    }
  }
  return sum;
}

core::Result<fs::path> resolve_pack_path(const fs::path& working, std::string_view name) {
  // A name with a separator, and "." or "..", is refused before the disk is asked, with the same
  // key as a pack that is not there.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos)
    return std::unexpected(core::error_key("packs.gone"));
  fs::path path = packs_folder(working) / fs::path(std::string(name));
  std::error_code error;
  // status follows links, so a link whose target is missing counts as gone.
  const auto status = fs::status(path, error);
  if (error || status.type() == fs::file_type::not_found) return std::unexpected(core::error_key("packs.gone"));
  return path;
}

std::vector<PackEntry> list_resource_packs(const fs::path& working) {
  const auto enabled = read_enabled_packs(working);
  std::vector<PackEntry> entries;
  std::error_code error;
  fs::directory_iterator listing(packs_folder(working), error);
  if (error) return entries;
  std::size_t taken = 0;
  for (const auto end = fs::directory_iterator(); listing != end && taken < kMaxListedEntries;
       listing.increment(error)) {
    if (error) break;
    // Counted before any filter, so the limit covers the entries looked at, not the packs kept.
    ++taken;
    const fs::path& path = listing->path();
    PackEntry entry;
    // JSON strings must be valid UTF-8, which a file name need not be.
    entry.id = core::utf8_lossy(path.filename().string());
    std::error_code kind_error;
    entry.folder = fs::is_directory(path, kind_error);
    if (!entry.folder && !ends_in_zip(entry.id)) continue;
    const auto source = open_pack_source(path);
    if (!source) continue;
    const auto meta = read_mcmeta(*source);
    if (!meta) continue;
    entry.description = meta->description;
    entry.format = meta->format;
    // Places count from the end: in the list a, b, c the pack c gets 2 - 2 = 0 and a gets 2 - 0 =
    // 2. A name that is not in the list keeps no place. The subtraction cannot wrap, because a
    // found name means the list is not empty.
    if (const auto at = std::find(enabled.begin(), enabled.end(), entry.id); at != enabled.end())
      entry.enabled = enabled.size() - 1 - static_cast<std::uint64_t>(at - enabled.begin());
    // A missing or unreadable icon leaves the field empty; the pack is still listed.
    if (const auto icon = read_pack_file(*source, "pack.png", kMaxIconBytes)) entry.icon = core::png_data_url(*icon);
    if (entry.folder) {
      entry.bytes = folder_pack_bytes(path);
    } else {
      std::error_code size_error;
      const auto size = listing->file_size(size_error);
      entry.bytes = size_error ? 0 : size;
    }
    entries.push_back(std::move(entry));
  }
  std::vector<std::pair<std::string, PackEntry>> keyed;
  keyed.reserve(entries.size());
  // Keys are made once here instead of in every comparison. std::move is only a cast, so sort_key
  // still reads the id before the entry is moved into the pair.
  for (auto& entry : entries) keyed.emplace_back(sort_key(entry.id), std::move(entry));
  // Packs in use come first by ascending place, then the others by lowered name. Names with equal
  // keys keep the order in which the folder gave them.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.enabled.has_value() != b.second.enabled.has_value()) return a.second.enabled.has_value();
    if (a.second.enabled && *a.second.enabled != *b.second.enabled) return *a.second.enabled < *b.second.enabled;
    return a.first < b.first;
  });
  entries.clear();
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
  return entries;
}

// Absent optionals are written as null, so each key is present in every row.
nlohmann::ordered_json pack_entry_json(const PackEntry& entry) {
  using nlohmann::ordered_json;
  return ordered_json{
      {"id", entry.id},
      {"description", entry.description},
      {"format", entry.format ? ordered_json(*entry.format) : ordered_json(nullptr)},
      {"icon", entry.icon ? ordered_json(*entry.icon) : ordered_json(nullptr)},
      {"folder", entry.folder},
      {"bytes", entry.bytes},
      {"enabled", entry.enabled ? ordered_json(*entry.enabled) : ordered_json(nullptr)},
  };
}

nlohmann::ordered_json pack_entries_json(const std::vector<PackEntry>& entries) {
  // Made as an array from the start, so an empty list is answered as [] and not null.
  auto out = nlohmann::ordered_json::array();
  for (const auto& entry : entries) out.push_back(pack_entry_json(entry));
  return out;
}

}  // namespace tesk::content::packs
