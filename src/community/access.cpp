/*
 * Leads a community call from the current account to an answer of the online service.
 * community_request() opens a session through community_session(), which first has
 * community_identity() settle whose account it is; read_community_answer() then turns the answer
 * into JSON or an error. A refusal is retried once at each of two levels: a refused sign-in renews
 * the account, and a 401 on a request replaces the session.
 */
#include "community/access.h"

#include <algorithm>
#include <utility>

#include "accounts/store.h"
#include "capes/capes_views.h"
#include "community/community_error.h"
#include "community/web_api.h"
#include "core/core.h"
#include "core/json_body.h"

namespace tesk::community {
namespace {

constexpr std::string_view kUnavailable = "community.unavailable";

}  // namespace

core::Result<CommunityIdentity> community_identity(core::Core& core, const CommunityServices& services) {
  auto first = capes::require_current_account(core);
  if (!first) return std::unexpected(std::move(first.error()));
  if (first->kind == accounts::AccountKind::Offline) return std::unexpected(core::error_key("community.offline"));
  if (core::is_game_active(core.busy)) return std::unexpected(core::error_key("community.gameBusy"));
  // The wait can outlast a change of account, so the one read before it serves only for the name
  // comparison below.
  core::wait_sign_in(core.busy, services.signInClock);
  std::optional<accounts::Account> account;
  {
    auto store = core.accounts->lock();
    // Copied while the store is locked, because the pointer leads into the store and the lock ends
    // with this block.
    if (const accounts::Account* current = accounts::current_account(*store)) account = *current;
  }
  if (!account || account->name != first->name) return std::unexpected(core::error_key(kUnavailable));
  auto identity = capes::online_identity(*account);
  if (!identity) return std::unexpected(core::error_key(kUnavailable));
  return CommunityIdentity{std::move(*account), std::move(*identity)};
}

core::CommandError community_session_error(const capes::SessionError& error) {
  switch (error.kind) {
    case capes::SessionErrorKind::Refused:
      return core::error_key("community.notLinked");
    case capes::SessionErrorKind::AuthFailed:
      return core::error_key("community.loginExpired");
    case capes::SessionErrorKind::RateLimited:
      return core::error_number("community.rateLimited", error.retryAfter);
    case capes::SessionErrorKind::Unavailable:
      // Leaves the switch for the general error at the end.
      break;
  }
  return core::error_key(kUnavailable);
}

core::Result<CommunitySession> community_session(core::Core& core, const CommunityServices& services) {
  auto who = community_identity(core, services);
  if (!who) return std::unexpected(std::move(who.error()));
  auto session = capes::online_session(*core.online, who->identity);
  if (session) return CommunitySession{std::move(who->identity), std::move(*session)};
  // Only a failed sign-in can be helped by renewing the account; other errors go straight back.
  if (session.error().kind != capes::SessionErrorKind::AuthFailed) {
    return std::unexpected(community_session_error(session.error()));
  }
  // The service refused the game token: one renewal, then one more attempt.
  std::optional<accounts::Account> renewed;
  // Without a sessions service nothing is renewed, and the missing identity below ends as
  // "community.loginExpired".
  if (services.sessions) renewed = accounts::renew_current_account(core, std::move(who->account), *services.sessions);
  std::optional<capes::OnlineIdentity> identity;
  if (renewed) identity = capes::online_identity(*renewed);
  if (!identity) return std::unexpected(core::error_key("community.loginExpired"));
  auto again = capes::online_session(*core.online, *identity);
  if (!again) return std::unexpected(community_session_error(again.error()));
  return CommunitySession{std::move(*identity), std::move(*again)};
}

core::Result<SessionAnswer> community_request(core::Core& core, const CommunityServices& services,
                                              std::optional<std::string_view> capability, std::string_view method,
                                              std::string_view path, const std::optional<nlohmann::json>& body,
                                              std::size_t limit) {
  auto opened = community_session(core, services);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // A call that passes no capability skips this check.
  if (capability && !opened->session->has_capability(*capability)) {
    return std::unexpected(core::error_key("community.unsupported"));
  }
  auto answer = capes::session_request(*opened->session, method, path, body, limit);
  if (!answer) return std::unexpected(core::error_key(kUnavailable));
  // Statuses such as 404 or 500 also return here as answers, not errors; read_community_answer()
  // sorts them out.
  if (answer->status != 401) return answer;
  // The bearer was refused: a new session for the same player, and the request once more.
  capes::close_online_session(*core.online);
  // Reuses the identity already found, without renewing the account: a sign-in refused at this
  // point is reported.
  auto fresh = capes::online_session(*core.online, opened->identity);
  if (!fresh) return std::unexpected(community_session_error(fresh.error()));
  auto resent = capes::session_request(**fresh, method, path, body, limit);
  if (!resent) return std::unexpected(core::error_key(kUnavailable));
  // Returned whatever its status, so a second 401 reaches the caller and cannot start a loop.
  return resent;
}

core::Result<nlohmann::json> read_community_answer(const SessionAnswer& answer) {
  if (!answer.ok()) return std::unexpected(community_error(answer.status, answer.body));
  nlohmann::json parsed = core::parse_json_body(answer.body);
  // Valid JSON that is an array or a bare value is refused too, so callers can look up keys
  // directly.
  if (!parsed.is_object()) return std::unexpected(core::error_text(kUnavailable, "unreadable answer"));
  return parsed;
}

}  // namespace tesk::community
