#pragma once
// The changing side of the cape library: the account checks that run again
// after every wait on the service, the checks of pictures and names, and the
// one change flow that uploads, renames and deletions share.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "accounts/account.h"
#include "capes/online.h"
#include "capes/online_request.h"
#include "capes/view.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
}

namespace tesk::capes {

struct CheckedAccount {
  accounts::Account account;
  OnlineIdentity identity;
};

// The game idle, a current account named `account_name`, online, with an
// identity: "cape.gameRunning", "cape.noAccount", "cape.notAllowed",
// "cape.loginExpired" otherwise.
[[nodiscard]] core::Result<CheckedAccount> check_cape_account(core::Core& core, std::string_view account_name);

// The id of a "<kind>:<dashed id>" key exactly as written; "cape.notAllowed".
[[nodiscard]] core::Result<std::string> cape_key_id(std::string_view key, std::string_view kind);

// Strict base64 of 8 bytes to 2 MiB starting with the PNG signature; the
// length is judged before anything is decoded. "cape.invalidImage".
[[nodiscard]] core::Result<void> check_cape_png(std::string_view png_base64);

// The name trimmed, 1 to 40 characters, no control characters; "cape.invalidName".
[[nodiscard]] core::Result<std::string> check_cape_name(std::string_view name);

// A session request with the session's refusal handled: a session for the
// identity, `before_send` (the account checks), the request, and after a 401
// the session closed and all of it once more. Other statuses are the caller's.
[[nodiscard]] core::Result<HttpAnswer> send_with_session(core::Core& core, const OnlineIdentity& identity,
                                                         const SessionRequest& request,
                                                         const std::function<core::Result<void>()>& before_send);

// The change flow: the request, its library answer as a fresh view that is
// remembered, and the uploaded cape it names.
[[nodiscard]] core::Result<CapesView> send_cape_change(core::Core& core, std::string_view account_name,
                                                       std::string_view method, std::string path,
                                                       std::optional<nlohmann::json> body,
                                                       std::optional<std::string> request_id);

}  // namespace tesk::capes
