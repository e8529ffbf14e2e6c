/*
 * Reads the game's server list for the page and rewrites it without losing the file's other data.
 * Reading goes from bytes to an NBT root, then to the raw elements of "servers", then to
 * ServerEntry for those that are usable. Plain readers see an empty root for a file that is
 * missing, broken or unreadable; write_servers_dat tells these apart through ServersFile, because
 * each needs its own treatment before the file is replaced.
 */
#include "content/servers/servers_dat.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/ascii.h"
#include "core/files.h"
#include "core/text.h"

namespace tesk::content::servers {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxIconBytes = 199'999;
constexpr std::size_t kMaxNameScalars = 64;
constexpr std::string_view kSaveFailed = "server.saveFailed";

// Accepts null so that the result of nbt_find can be passed straight in; an entry of another type
// gives null as well.
const NbtString* string_of(const NbtValue* value) {
  return value == nullptr ? nullptr : std::get_if<NbtString>(&value->value);
}

bool is_icon_character(char c) {
  return core::is_ascii_alnum(c) || c == '+' || c == '/' || c == '=' || c == '\r' || c == '\n';
}

std::optional<std::string> icon_of(const NbtCompound& server) {
  const NbtString* icon = string_of(nbt_find(server, "icon"));
  // The size counts line breaks, which are dropped only later. An icon that fails here is left out
  // and its server is still listed.
  if (icon == nullptr || icon->bytes.empty() || icon->bytes.size() > kMaxIconBytes) return std::nullopt;
  // Checks the alphabet and does not decode: it keeps quotes, spaces and the like out of the data
  // URL.
  if (!std::ranges::all_of(icon->bytes, is_icon_character)) return std::nullopt;
  std::string text = "data:image/png;base64,";
  std::ranges::copy_if(icon->bytes, std::back_inserter(text), [](char c) { return c != '\r' && c != '\n'; });
  return text;
}

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// The player's old list stays recoverable when we must write over bytes we
// could not read.
core::IoResult keep_broken_file(const fs::path& file) {
  std::error_code error;
  const fs::path aside = fs::path(file).concat(".broken-" + std::to_string(now_ms()));
  // A copy, not a rename: the original stays in place until the atomic write replaces it. The
  // error code overload reports a failure instead of throwing.
  fs::copy_file(file, aside, fs::copy_options::overwrite_existing, error);
  if (error) return std::unexpected(error);
  return {};
}

}  // namespace

fs::path servers_dat_path(const fs::path& game_root) { return game_root / "game" / "servers.dat"; }

ServersFile read_servers_file(const fs::path& game_root) {
  const auto bytes = core::read_file_at_most(servers_dat_path(game_root), kMaxServersFileBytes);
  if (!bytes) {
    // A missing file, like an empty one below, is a plain empty list with neither flag set, so the
    // first added server can create it.
    if (bytes.error() == std::errc::no_such_file_or_directory) return {};
    return {{}, false, bytes.error()};
  }
  if (bytes->empty()) return {};
  auto root = read_nbt_file(*bytes);
  if (!root) return {{}, true};
  return {std::move(*root), false};
}

// Drops the flags, so the result cannot tell an empty list from a failed read; code that writes
// must call read_servers_file.
NbtCompound read_servers_dat(const fs::path& game_root) { return read_servers_file(game_root).root; }

std::vector<NbtValue> servers_list_of(const NbtCompound& root) {
  const NbtValue* servers = nbt_find(root, "servers");
  if (servers == nullptr) return {};
  const auto* list = std::get_if<NbtList>(&servers->value);
  return list == nullptr ? std::vector<NbtValue>{} : list->items;
}

std::optional<ServerEntry> server_entry_of(const NbtValue& element) {
  const auto* server = std::get_if<NbtCompound>(&element.value);
  if (server == nullptr) return std::nullopt;
  const NbtString* ip = string_of(nbt_find(*server, "ip"));
  if (ip == nullptr) return std::nullopt;
  std::string address(core::trim_unicode_whitespace(nbt_text(ip->bytes)));
  if (address.empty()) return std::nullopt;
  const NbtString* name = string_of(nbt_find(*server, "name"));
  // The default stands in only for a missing name or one that is not a string; an empty string is
  // kept as it is.
  return ServerEntry{name != nullptr ? nbt_text(name->bytes) : std::string(kDefaultServerName), std::move(address),
                     icon_of(*server)};
}

std::vector<ServerEntry> list_servers(const fs::path& game_root) {
  std::vector<ServerEntry> entries;
  for (const auto& element : servers_list_of(read_servers_dat(game_root)))
    if (auto entry = server_entry_of(element)) entries.push_back(std::move(*entry));
  return entries;
}

core::Result<std::vector<ServerEntry>> write_servers_dat(const fs::path& game_root, std::vector<NbtValue> elements) {
  // A list holds one type; the game never writes servers that are not compounds.
  if (!std::ranges::all_of(elements, [](const NbtValue& e) { return e.type() == kNbtCompound; }))
    return std::unexpected(core::error_text(kSaveFailed, "the server list holds entries that are not servers"));
  // Read again here to carry over the root's other entries; the elements come from the caller and
  // replace the stored list whole, so they must include the servers to keep.
  auto [root, broken, unreadable] = read_servers_file(game_root);
  if (unreadable) return std::unexpected(core::error_io(kSaveFailed, unreadable));
  const fs::path file = servers_dat_path(game_root);
  // The root is a sequence and may hold the name more than once. A second "servers" left behind
  // would come before the new list and be the one found on reading.
  std::erase_if(root, [](const NbtEntry& entry) { return entry.name == "servers"; });
  root.push_back({"servers", NbtValue{NbtList{kNbtCompound, std::move(elements)}}});
  // Encoded before the disk is touched, so an entry that does not fit leaves neither a changed
  // file nor a copy.
  const auto bytes = write_nbt_file(root);
  if (!bytes) return std::unexpected(core::error_text(kSaveFailed, "an entry is too long for the file"));
  // The copy must succeed before the write, or the only bytes of the old list would be lost.
  if (broken)
    if (auto kept = keep_broken_file(file); !kept) return std::unexpected(core::error_io(kSaveFailed, kept.error()));
  if (auto written = core::write_atomic(file, *bytes); !written)
    return std::unexpected(core::error_io(kSaveFailed, written.error()));
  return list_servers(game_root);
}

bool same_server_address(std::string_view a, std::string_view b) { return core::equals_ignoring_ascii_case(a, b); }

std::string clean_server_name(std::string_view name) {
  std::string kept;
  for (std::size_t at = 0; at < name.size();) {
    const auto scalar = core::next_utf8_scalar(name, at);
    at += scalar.length;
    if (!core::is_control(scalar.value)) core::append_utf8(kept, scalar.value);
  }
  // Trimmed after the control characters are gone, since removing one can bare a space: U+0001
  // followed by " Name" gives "Name". The cut comes last, so outer white space uses up none of the
  // 64.
  std::string cleaned = core::first_scalars(core::trim_unicode_whitespace(kept), kMaxNameScalars);
  return cleaned.empty() ? std::string(kDefaultServerName) : cleaned;
}

}  // namespace tesk::content::servers
