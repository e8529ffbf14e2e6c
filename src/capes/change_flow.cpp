/*
 * Checks a cape change, sends it over an online session and turns the answer into a fresh view.
 * send_cape_change drives the path: check_cape_account yields the identity, send_with_session
 * delivers the request, and the library in the answer is joined with the official capes. The
 * account check runs again before each send and twice after the answer, since the account or the
 * game's state may change during a wait. The picture, name and key checks are not called by this
 * flow, so they belong before it.
 */
#include "capes/change_flow.h"

#include "accounts/store.h"
#include "capes/builtin.h"
#include "capes/capes_state.h"
#include "capes/capes_views.h"
#include "capes/library_fetch.h"
#include "capes/official_requests.h"
#include "capes/player_uuid.h"
#include "capes/view_build.h"
#include "capes/view_cache.h"
#include "core/ascii.h"
#include "core/core.h"
#include "core/json_body.h"
#include "core/text.h"
#include "core/try.h"

namespace tesk::capes {
namespace {

// Base64 turns three bytes into four characters: 2097152 bytes round up to 699051 groups, which
// take 2796204 characters.
constexpr std::size_t kPngBase64Limit = 2796204;
constexpr std::size_t kPngByteLimit = 2097152;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

}  // namespace

core::Result<CheckedAccount> check_cape_account(core::Core& core, std::string_view account_name) {
  if (core::is_game_active(core.busy)) return std::unexpected(core::error_key("cape.gameRunning"));
  auto account = TESK_TRY(require_current_account(core));
  if (account.name != account_name || account.kind == accounts::AccountKind::Offline)
    return std::unexpected(core::error_key("cape.notAllowed"));
  auto identity = online_identity(account);
  if (!identity) return std::unexpected(core::error_key("cape.loginExpired"));
  return CheckedAccount{std::move(account), std::move(*identity)};
}

core::Result<std::string> cape_key_id(std::string_view key, std::string_view kind) {
  // The size test has to come first, since it guarantees that key[kind.size()] exists. For the
  // kind "custom" the colon must stand at index 6 and the id starts at index 7.
  if (key.size() <= kind.size() || !key.starts_with(kind) || key[kind.size()] != ':')
    return std::unexpected(core::error_key("cape.notAllowed"));
  const std::string_view id = key.substr(kind.size() + 1);
  if (!is_dashed_uuid(id)) return std::unexpected(core::error_key("cape.notAllowed"));
  return std::string(id);
}

core::Result<void> check_cape_png(std::string_view png_base64) {
  const auto invalid = std::unexpected(core::error_key("cape.invalidImage"));
  if (png_base64.size() > kPngBase64Limit) return invalid;
  const auto bytes = core::base64_decode(png_base64);
  // The text limit alone still admits 2097153 bytes (699051 unpadded groups of three), so the
  // decoded size is tested as well.
  if (!bytes || bytes->size() < kPngSignature.size() || bytes->size() > kPngByteLimit ||
      !std::string_view(*bytes).starts_with(kPngSignature))
    return invalid;
  return {};
}

core::Result<std::string> check_cape_name(std::string_view name) {
  // Repairing the text first lets the walk below step over valid UTF-8. It counts scalars, not
  // bytes, so "é" counts once; a name of white space alone is trimmed to nothing and refused with
  // count 0.
  const std::string valid = core::utf8_lossy(name);
  const std::string_view trimmed = core::trim_unicode_whitespace(valid);
  std::size_t count = 0;
  for (std::size_t at = 0; at < trimmed.size();) {
    const core::Utf8Scalar next = core::next_utf8_scalar(trimmed, at);
    if (core::is_control(next.value)) return std::unexpected(core::error_key("cape.invalidName"));
    at += next.length;
    ++count;
  }
  if (count == 0 || count > 40) return std::unexpected(core::error_key("cape.invalidName"));
  return std::string(trimmed);
}

core::Result<HttpAnswer> send_with_session(core::Core& core, const OnlineIdentity& identity,
                                           const SessionRequest& request,
                                           const std::function<core::Result<void>()>& before_send) {
  for (int attempt = 0;; ++attempt) {
    auto session = require_cape_library(online_session(*core.online, identity));
    if (!session) return std::unexpected(cape_session_error(session.error()));
    // Opening a session can take a while, so the check runs after it, directly before the request.
    TESK_TRY(before_send());
    auto answer =
        session_request(**session, request.method, request.path, request.body, request.limit, request.idempotencyKey);
    // A 401 on the second attempt is returned like any other answer, which limits the loop to two
    // sends. Both carry the same idempotencyKey.
    if (!answer || answer->status != 401 || attempt > 0) return answer;
    // The service no longer knows the session: open a new one and send once more.
    session->reset();
    close_online_session(*core.online);
  }
}

core::Result<CapesView> send_cape_change(core::Core& core, std::string_view account_name, std::string_view method,
                                         std::string path, std::optional<nlohmann::json> body,
                                         std::optional<std::string> request_id) {
  auto checked = TESK_TRY(check_cape_account(core, account_name));
  if (request_id && !is_dashed_uuid(*request_id)) return std::unexpected(core::error_key("cape.notAllowed"));
  const OnlineIdentity identity = checked.identity;
  const auto recheck = [&]() -> core::Result<void> {
    TESK_TRY(check_cape_account(core, account_name));
    return {};
  };

  auto answer = TESK_TRY(send_with_session(
      core, identity,
      SessionRequest{std::string(method), std::move(path), std::move(body), kLibraryAnswerLimit, std::move(request_id)},
      recheck));
  if (!answer.ok()) return std::unexpected(cape_answer_error(answer));
  const nlohmann::json document = core::parse_json_body(answer.body);
  auto library = parse_cape_library(document, identity.uuid);
  if (!library) return std::unexpected(core::error_text("cape.unavailable", "unreadable list"));
  // The service has already accepted the change here: an error from this point on does not undo
  // it, but keeps the result from being remembered or returned.
  TESK_TRY(recheck());

  const auto fetched = fetch_official_capes(core.online->services(), identity);
  const auto official = choose_official_capes(fetched, library->official).value_or(OfficialCapes{});
  CapesView view = library_view(*library, official, client_jar_exists(current_game_root(core)));
  // The account may have changed while the view was built: then nothing is kept.
  auto last = TESK_TRY(check_cape_account(core, account_name));
  remember_capes_view(core, last.account, view);
  // Set after the view was handed over for remembering, because the upload belongs to this one
  // answer.
  view.uploaded = read_upload_answer(document);
  return view;
}

}  // namespace tesk::capes
