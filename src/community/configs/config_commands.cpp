/*
 * Registers the asynchronous page commands for shared configurations and carries them out.
 * Commands with arguments read them before anything is sent, and the first failing step ends the
 * command with its error through TESK_TRY. The library and its options are asked from the web API
 * without the community services, while favourites and backups go through community_request. Those
 * answers are handed on as JSON; an install instead downloads a document, has install_document
 * write it into the game folder and answers with that function's reply.
 */
#include "community/configs/config_commands.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "community/access.h"
#include "community/configs/config_download.h"
#include "community/configs/library_query.h"
#include "community/profiles/profile_install.h"
#include "community/query.h"
#include "community/web_api.h"
#include "core/busy.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "core/try.h"

namespace tesk::community {
namespace {

using Community = std::shared_ptr<const CommunityServices>;
using Profiles = std::shared_ptr<const ProfileServices>;

// 1 MiB, the limit given to community_request for the two lists and for a changed favourite.
constexpr std::size_t kListLimit = 1048576;

// Service answers reach the page as they came, keys sorted by the JSON object.
core::Outcome passed_through(core::Result<nlohmann::json> answer) {
  if (!answer) return std::unexpected(answer.error());
  // The text is parsed again because ordered_json keeps the order it reads: an answer
  // {"b":1,"a":2} is dumped as {"a":2,"b":1} and stays so.
  return nlohmann::ordered_json::parse(answer->dump());
}

std::expected<std::uint32_t, std::string> page_argument(const core::Args& args) {
  const auto page = args.unsigned_integer("page");
  if (!page) return std::unexpected(page.error());
  // Checked before the cast, which would silently turn 4294967296 into page 0.
  if (*page > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(args.invalid("page", "out of range for u32"));
  return static_cast<std::uint32_t>(*page);
}

core::Outcome config_library(const core::Args& args) {
  const auto q = TESK_TRY(args.text("q"));
  const auto page = TESK_TRY(page_argument(args));
  const auto tag = TESK_TRY(args.text("tag"));
  const auto version = TESK_TRY(args.text("version"));
  const auto sort = TESK_TRY(args.text("sort"));
  return passed_through(web_get_json(web_api_base() + "/configs?" + library_query(q, page, tag, version, sort)));
}

// Favourites and backups differ only in the path and the capability, which is nullopt for
// favourites. The query is joined to the path without a separator, so community_list_query has to
// bring its own "?", unlike library_query above.
core::Outcome community_list(core::CommandContext& context, const core::Args& args, const Community& community,
                             std::optional<std::string_view> capability, std::string_view path) {
  const auto q = TESK_TRY(args.text("q"));
  const auto page = TESK_TRY(page_argument(args));
  const auto answer =
      TESK_TRY(community_request(*context.core, *community, capability, "GET",
                                 std::string(path) + community_list_query(q, page), std::nullopt, kListLimit));
  return passed_through(read_community_answer(answer));
}

core::Outcome config_favorite(core::CommandContext& context, const core::Args& args, const Community& community) {
  const auto id = TESK_TRY(args.text("id"));
  const auto on = TESK_TRY(args.boolean("on"));
  // The id becomes part of the path below, so it has to pass as a UUID first.
  TESK_TRY(check_uuid_id(id));
  // Adding is a PUT that names a capability; removing is a DELETE that names none.
  const auto capability = on ? std::optional<std::string_view>("favorite_add_v1") : std::nullopt;
  const auto answer = TESK_TRY(community_request(*context.core, *community, capability, on ? "PUT" : "DELETE",
                                                 "/v1/community/favorites/" + id, std::nullopt, kListLimit));
  return passed_through(read_community_answer(answer));
}

core::Outcome install_config(core::CommandContext& context, const core::Args& args, const Community& community,
                             const Profiles& profiles) {
  InstallRequest request;
  for (const auto& [key, field] :
       {std::pair{"kind", &request.kind}, std::pair{"id", &request.id}, std::pair{"title", &request.title}}) {
    auto text = TESK_TRY(args.text(key));
    *field = std::move(text);
  }
  const auto activate = TESK_TRY(args.boolean("activate"));
  request.activate = activate;
  for (const auto& [key, field] : {std::pair{"fileId", &request.fileId}, std::pair{"recordId", &request.recordId}}) {
    auto text = TESK_TRY(args.text(key));
    *field = std::move(text);
  }

  // Asked before the download so that a busy game costs no request, and again after it because the
  // game may have become busy meanwhile and files are about to be written.
  TESK_TRY(core::ensure_game_idle(context.core->busy));
  const auto body = TESK_TRY(download_config(*context.core, *community, request.kind, request.id));
  TESK_TRY(core::ensure_game_idle(context.core->busy));
  const auto root = profiles->game_root(*context.core);
  // The lock is only passed on: install_document takes it, so it is not held during the download
  // and the profile commands need not wait for the network.
  auto installed = TESK_TRY(install_document(root, request, body, *profiles->indexLock));
  return installed;
}

}  // namespace

// The lambdas capture the shared pointers by value, so the services outlive this call for as long
// as the commands stay registered.
void register_config_commands(core::Dispatcher& dispatcher, Community community, Profiles profiles) {
  dispatcher.add_async("config_options", [](core::CommandContext&, const core::Args&) -> core::Outcome {
    return passed_through(web_get_json(web_api_base() + "/configs/options"));
  });
  dispatcher.add_async("config_library",
                       [](core::CommandContext&, const core::Args& args) { return config_library(args); });
  dispatcher.add_async("config_favorites", [community](core::CommandContext& context, const core::Args& args) {
    return community_list(context, args, community, std::nullopt, "/v1/community/favorites");
  });
  dispatcher.add_async("config_backups", [community](core::CommandContext& context, const core::Args& args) {
    return community_list(context, args, community, "private_backups_v1", "/v1/community/backups");
  });
  dispatcher.add_async("config_favorite", [community](core::CommandContext& context, const core::Args& args) {
    return config_favorite(context, args, community);
  });
  dispatcher.add_async("install_config", [community, profiles](core::CommandContext& context, const core::Args& args) {
    return install_config(context, args, community, profiles);
  });
}

}  // namespace tesk::community
