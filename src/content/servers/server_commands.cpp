/*
 * Binds the server list and the status ping to the dispatcher's commands. Adding and removing take
 * the same path: read the arguments, pass the idle check, load the raw NBT elements, change them
 * and hand them all to write_servers_dat, whose list read back becomes the reply. The elements
 * stay NBT throughout, so fields the page never sees survive a change to another server. Nothing
 * is cached between commands; the file is read anew each time.
 */
#include <nlohmann/json.hpp>

#include "content/content_commands.h"
#include "content/servers/servers.h"
#include "content/servers/servers_dat.h"
#include "content/servers/status.h"
#include "core/busy.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "core/text.h"
#include "core/try.h"

namespace tesk::content::servers {
namespace {

using nlohmann::ordered_json;
using Services = std::shared_ptr<const ContentServices>;

// Pings that run together; the rest wait for one of them to end.
constexpr std::size_t kPingsAtOnce = 6;

ordered_json server_list_json(const std::vector<ServerEntry>& entries) {
  auto out = ordered_json::array();
  for (const auto& entry : entries) {
    ordered_json item;
    item["name"] = entry.name;
    item["address"] = entry.address;
    // The key is there for a server without an icon too, as null, so each item has the same keys.
    item["icon"] = entry.icon ? ordered_json(*entry.icon) : ordered_json(nullptr);
    out.push_back(std::move(item));
  }
  return out;
}

// Passes a failed write on unchanged; a good one is answered with the whole new list, so the page
// needs no second request.
core::Outcome answer(core::Result<std::vector<ServerEntry>> written) {
  if (!written) return std::unexpected(written.error());
  return server_list_json(*written);
}

NbtValue new_server(const std::string& name, const std::string& address) {
  NbtCompound server;
  server.push_back({"name", NbtValue{nbt_string(name)}});
  server.push_back({"ip", NbtValue{nbt_string(address)}});
  return NbtValue{std::move(server)};
}

core::Outcome server_add(core::CommandContext& context, const core::Args& args, const Services& services) {
  const auto name = TESK_TRY(args.text("name"));
  const auto address = TESK_TRY(args.text("address"));
  // Comes before the file is read, so a failure here ends the command with the list untouched.
  TESK_TRY(core::ensure_game_idle(context.core->busy));
  const auto cleaned = TESK_TRY(check_server_address(address));
  const auto root = services->game_root(*context.core);
  auto elements = servers_list_of(read_servers_dat(root));
  for (const auto& element : elements) {
    // Elements that are no usable server cannot clash. The text is compared, not the resolved
    // target: "Play.example" equals "play.example", but "play.example" and "play.example:25565"
    // are two servers.
    const auto entry = server_entry_of(element);
    if (entry && same_server_address(entry->address, cleaned)) return std::unexpected(core::error_key("server.exists"));
  }
  elements.push_back(new_server(clean_server_name(name), cleaned));
  return answer(write_servers_dat(root, std::move(elements)));
}

// The first "ip" of a server compound, trimmed; nothing for other elements.
std::optional<std::string> address_of(const NbtValue& element) {
  // Unlike server_entry_of, this answers a blank "ip" as empty text instead of nothing.
  const auto* server = std::get_if<NbtCompound>(&element.value);
  if (server == nullptr) return std::nullopt;
  const NbtValue* ip = nbt_find(*server, "ip");
  const auto* text = ip == nullptr ? nullptr : std::get_if<NbtString>(&ip->value);
  if (text == nullptr) return std::nullopt;
  return std::string(core::trim_unicode_whitespace(nbt_text(text->bytes)));
}

core::Outcome server_remove(core::CommandContext& context, const core::Args& args, const Services& services) {
  const auto address = TESK_TRY(args.text("address"));
  TESK_TRY(core::ensure_game_idle(context.core->busy));
  // Not put through check_server_address: the file can hold addresses that check refuses, and
  // these must stay removable.
  const std::string wanted(core::trim_unicode_whitespace(core::utf8_lossy(address)));
  const auto root = services->game_root(*context.core);
  auto elements = servers_list_of(read_servers_dat(root));
  // Takes out each match, so entries that differ only in ASCII case go together. Elements without
  // a text "ip" stay.
  const auto removed = std::erase_if(elements, [&](const NbtValue& element) {
    const auto stored = address_of(element);
    return stored && same_server_address(*stored, wanted);
  });
  // Without a match the file is not written at all.
  if (removed == 0) return std::unexpected(core::error_key("server.gone"));
  return answer(write_servers_dat(root, std::move(elements)));
}

}  // namespace

// The handlers that need the services each capture their own copy of the shared pointer, which
// keeps the services alive as long as the handler exists.
void register_server_commands(core::Dispatcher& dispatcher, Services services) {
  dispatcher.add_sync("server_list", [services](core::CommandContext& context, const core::Args&) -> core::Outcome {
    return server_list_json(list_servers(services->game_root(*context.core)));
  });
  dispatcher.add_sync("server_add", [services](core::CommandContext& context, const core::Args& args) {
    return server_add(context, args, services);
  });
  // The page pings every listed server at once; peers that never answer must
  // not take the pool's threads from every other command.
  dispatcher.add_async(
      "server_ping",
      [](core::CommandContext&, const core::Args& args) -> core::Outcome {
        // A missing argument is an error, but an unreachable server is not: ping_server then gives
        // the offline status as a normal answer.
        const auto address = TESK_TRY(args.text("address"));
        return server_status_json(ping_server(address));
      },
      kPingsAtOnce);
  dispatcher.add_sync("server_remove", [services](core::CommandContext& context, const core::Args& args) {
    return server_remove(context, args, services);
  });
}

}  // namespace tesk::content::servers
