/*
 * Changes the worn cape and answers with the resulting view. wear_cape checks the key against the
 * current view, then the account kind and the view's mode decide whether the choice goes to the
 * online service, the selection file or both. For a library choice, put_cape_selection fetches the
 * library for its revision and sends the body that selection_body builds.
 */
#include "capes/selection.h"

#include "capes/capes_state.h"
#include "capes/capes_views.h"
#include "capes/game_file.h"
#include "capes/library_fetch.h"
#include "capes/official_requests.h"
#include "capes/player_uuid.h"
#include "capes/view_cache.h"
#include "core/core.h"
#include "core/try.h"

namespace tesk::capes {
namespace {

constexpr std::string_view kOfficialPrefix = "official:";

}  // namespace

// The key is split at its first colon: "custom:ab" at revision 7 gives capeId "ab",
// expectedRevision 7 and kind "custom". An "official:" key has no form here, so wear_cape
// activates that cape separately and sends "follow" instead.
std::optional<nlohmann::json> selection_body(std::string_view key, std::int64_t revision) {
  // nlohmann::json keeps its keys sorted, as the service's bodies are written.
  nlohmann::json body = {{"expectedRevision", revision}};
  if (key == "none") {
    body["kind"] = "none";
    return body;
  }
  if (key == "follow") {
    // Following the official cape is spelled "official" in the body, and no id goes with it.
    body["kind"] = "official";
    return body;
  }
  const std::size_t colon = key.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string kind(key.substr(0, colon));
  const std::string id(key.substr(colon + 1));
  if (kind == "custom" || kind == "granted")
    body["capeId"] = id;
  else if (kind == "animated")
    body["slotId"] = id;
  else if (kind == "builtin")
    body["builtinId"] = id;
  else
    return std::nullopt;
  body["kind"] = kind;
  return body;
}

core::Result<void> put_cape_selection(core::Core& core, const OnlineIdentity& identity, std::string_view key) {
  // Fetched anew for each change, because the body must carry the revision the service holds now,
  // not one from an older view.
  auto library = TESK_TRY(fetch_cape_library(*core.online, identity));
  auto body = selection_body(key, library.selection.revision);
  if (!body) return std::unexpected(core::error_key("cape.unavailable"));
  auto answer = TESK_TRY(cape_session_request(
      *core.online, identity,
      SessionRequest{"PUT", "/v1/community/capes/selection", std::move(*body), kLibraryAnswerLimit, std::nullopt}));
  if (!answer.ok()) return std::unexpected(cape_answer_error(answer));
  return {};
}

core::Result<CapesView> wear_cape(core::Core& core, std::string_view key, const CapeServices& services) {
  if (core::is_game_active(core.busy)) return std::unexpected(core::error_key("cape.gameRunning"));
  auto account = TESK_TRY(require_current_account(core));
  auto view = TESK_TRY(capes_view(core, false, services));
  // The key comes from the caller, so it must name an item of the current view that is marked
  // wearable; nothing has been changed up to this point.
  const Item* item = find_item(view, key);
  if (item == nullptr || !item->wearable) return std::unexpected(core::error_key("cape.notAllowed"));

  const auto root = current_game_root(core);
  const std::string uuid = player_uuid(account);
  const auto write_file = [&](std::string_view value) -> core::Result<void> {
    if (auto written = write_cape_selection(core.files, root, uuid, value); !written)
      return std::unexpected(core::error_io("cape.unavailable", written.error()));
    return {};
  };

  // An offline account has no service selection to change, so the file is the whole choice and a
  // failed write is returned as the error.
  if (account.kind == accounts::AccountKind::Offline) {
    TESK_TRY(write_file(selection_value(key)));
    return capes_view(core, false, services);
  }

  const auto identity = online_identity(account);
  if (!identity) return std::unexpected(core::error_key("cape.unavailable"));
  const bool official = key.starts_with(kOfficialPrefix);
  const std::string_view official_id = official ? key.substr(kOfficialPrefix.size()) : std::string_view();
  const OnlineServices& online = core.online->services();
  if (view.mode == CapesMode::Library) {
    if (official) {
      // The official cape is activated before the library is told to follow it. If activation
      // fails, the library selection and the file stay as they were.
      TESK_TRY(select_official_cape(online, *identity, official_id));
      TESK_TRY(put_cape_selection(core, *identity, "follow"));
    } else if (auto put = put_cape_selection(core, *identity, key); !put) {
      return std::unexpected(put.error());
    }
    // The service holds the choice now; the file follows when it can.
    (void)write_file(selection_value(official ? std::string_view("follow") : key));
  } else if (view.mode == CapesMode::Unbound) {
    if (official) {
      TESK_TRY(select_official_cape(online, *identity, official_id));
    }
    // Without a library selection the file is the only place that records this choice, so a failed
    // write is an error here, unlike in library mode. For an official cape it holds the value for
    // "follow", since the cape itself was activated above.
    TESK_TRY(write_file(selection_value(official ? std::string_view("follow") : key)));
  } else {
    // Local, Unavailable and Unread views end here for an account that is not offline, with
    // nothing written.
    return std::unexpected(core::error_key("cape.unavailable"));
  }
  // Fetched after the changes, then remembered in place of the view that still showed the earlier
  // choice.
  CapesView fresh = fetch_capes_view(core, account, services);
  remember_capes_view(core, account, fresh);
  return fresh;
}

}  // namespace tesk::capes
