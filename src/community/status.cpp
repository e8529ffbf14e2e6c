/*
 * Answers what the page asks about the community: the account's status, its activity and the
 * online count. The status folds failures into a mode and so has no error to return, while the
 * other two pass errors on to the caller. The status and the activity go through the given
 * services, whereas the count is a plain web_get without a session.
 */
#include "community/status.h"

#include <utility>

#include "capes/capes_views.h"
#include "capes/online_endpoints.h"
#include "capes/online_messages.h"
#include "community/access.h"
#include "community/web_api.h"
#include "core/core.h"
#include "core/json_body.h"

namespace tesk::community {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::size_t kRecordLimit = 1048576;
constexpr std::size_t kCountLimit = 4096;
constexpr std::string_view kAccountCapability = "account_manage_v1";

// The one place that shapes the reply, so the three keys are present in this order in each mode; a
// mode without data passes an empty list and null.
ordered_json status_reply(std::string_view mode, const std::vector<std::string>& capabilities, const json& account) {
  ordered_json reply;
  reply["mode"] = mode;
  reply["capabilities"] = capabilities;
  reply["account"] = ordered_json(account);
  return reply;
}

std::string_view mode_of_failure(const core::CommandError& error) {
  if (error.code == "community.gameBusy") return "busy";
  if (error.code == "community.notLinked") return "unlinked";
  // Any other error code ends up here, so a new code reads as "unavailable" until it gets its own
  // line.
  return "unavailable";
}

// The community account record, or null whatever went wrong; no reconnect.
json account_record(const capes::OnlineSession& session) {
  auto answer = capes::session_request(session, "GET", "/v1/community/account", std::nullopt, kRecordLimit);
  if (!answer || !answer->ok()) return nullptr;
  json record = core::parse_json_body(answer->body);
  // Valid JSON that is not an object, such as a list, counts as no record.
  return record.is_object() ? record : json(nullptr);
}

}  // namespace

ordered_json community_status(core::Core& core, const CommunityServices& services) {
  auto account = capes::require_current_account(core);
  // A failure to get the current account also reads as "offline", and no session is opened in
  // either case.
  if (!account || account->kind == accounts::AccountKind::Offline) return status_reply("offline", {}, nullptr);
  auto opened = community_session(core, services);
  if (!opened) return status_reply(mode_of_failure(opened.error()), {}, nullptr);
  // A reference into what `opened` holds, so `opened` must stay in scope until the reply is built.
  const capes::OnlineSession& session = *opened->session;
  // Without the capability no request is sent. A failed request also leaves null, and the mode
  // stays "linked" in both cases.
  const json record = session.has_capability(kAccountCapability) ? account_record(session) : json(nullptr);
  return status_reply("linked", session.capabilities(), record);
}

core::Result<json> community_activity(core::Core& core, const CommunityServices& services) {
  auto answer =
      community_request(core, services, "activity_v1", "GET", "/v1/community/activity", std::nullopt, kRecordLimit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_community_answer(*answer);
}

core::Result<std::uint64_t> online_count() {
  // Trailing slashes go because the path appended below starts with its own.
  std::string base = capes::online_endpoints_from_env().online_base;
  while (base.ends_with('/')) base.pop_back();
  auto answer = web_get(base + "/v1/stats/online", "application/json", kCountLimit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // web_get succeeds for any HTTP status, so the status has to be checked before the body is
  // parsed.
  if (auto success = check_success(answer->status); !success) return std::unexpected(std::move(success.error()));
  const auto parsed = core::parse_json(answer->body);
  if (parsed && parsed->is_object()) {
    // The check must come before get, which does not fail on a negative number: -1 would come out
    // as 18446744073709551615.
    if (const auto count = parsed->find("count"); count != parsed->end() && capes::is_non_negative_integer(*count))
      return count->get<std::uint64_t>();
  }
  return std::unexpected(core::error_text("community.unavailable", "unreadable count"));
}

}  // namespace tesk::community
