#pragma once
// The game's server list, "servers.dat" in its working folder: the entries the
// page sees, and the rewrite that keeps everything else the file holds.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "content/servers/nbt.h"
#include "core/errors.h"

namespace tesk::content::servers {

// Field order is the JSON key order.
struct ServerEntry {
  std::string name;
  std::string address;              // "ip" without white space around it
  std::optional<std::string> icon;  // a PNG data URL

  friend bool operator==(const ServerEntry&, const ServerEntry&) = default;
};

inline constexpr std::string_view kDefaultServerName = "Minecraft Server";

// <root>/game/servers.dat
[[nodiscard]] std::filesystem::path servers_dat_path(const std::filesystem::path& game_root);

// The game's own file is a few hundred KB; one larger than this is not read
// (reading costs many times its size in memory), listed as empty and never
// written over.
inline constexpr std::size_t kMaxServersFileBytes = 4 * 1024 * 1024;

// The file as it reads: the root compound, empty when the file is missing or
// anything in it does not read; `broken` when the file has bytes that do not
// parse (a rewrite would replace them); `unreadable` when a file is there that
// could not be read (too large among others), which a rewrite must leave alone.
struct ServersFile {
  NbtCompound root;
  bool broken = false;
  std::error_code unreadable{};
};
[[nodiscard]] ServersFile read_servers_file(const std::filesystem::path& game_root);
[[nodiscard]] NbtCompound read_servers_dat(const std::filesystem::path& game_root);

// A copy of the first root entry "servers" when it is a list; else nothing.
[[nodiscard]] std::vector<NbtValue> servers_list_of(const NbtCompound& root);
// The page's view of one element; nothing when it is no usable server.
[[nodiscard]] std::optional<ServerEntry> server_entry_of(const NbtValue& element);
[[nodiscard]] std::vector<ServerEntry> list_servers(const std::filesystem::path& game_root);

// The root as read, its "servers" entries replaced by one list of these
// elements at its end, written atomically; answers the list read back. A file
// that did not parse is kept beside as "servers.dat.broken-<ms>" first; one
// that could not be read stays as it is. "server.saveFailed" with the I/O
// error as detail.
[[nodiscard]] core::Result<std::vector<ServerEntry>> write_servers_dat(const std::filesystem::path& game_root,
                                                                       std::vector<NbtValue> elements);

// Equal length in bytes and equal after ASCII letters are lower-cased.
[[nodiscard]] bool same_server_address(std::string_view a, std::string_view b);

// Control characters removed, white space trimmed, 64 characters kept; the
// default name when nothing is left.
[[nodiscard]] std::string clean_server_name(std::string_view name);

}  // namespace tesk::content::servers
