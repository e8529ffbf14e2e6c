// The access flow: challenge, the session server's join call with the
// player's token, and the session request that answers the bearer.

#include <nlohmann/json.hpp>

#include "core/json_document.h"
#include "core/try.h"
#include "game/beta/beta.h"
#include "game/beta/beta_text.h"

namespace tesk::game {
namespace {

using Json = nlohmann::ordered_json;

GameError unavailable() { return GameError::text(GameErrorKind::BetaUnavailable, std::string(kBetaUnavailableText)); }
// Within the access flow this is the error with lasting effect: ensure_beta_grant turns it into
// the client's denied flag, while an unavailable service may be asked again.
GameError denied() { return GameError::text(GameErrorKind::BetaDenied, std::string(kBetaDeniedText)); }

// No code point 0 to 31 or 127 to 159 (U+0080 to U+009F are C2 80 to C2 9F in UTF-8).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test,
    // refusing ordinary non-ASCII text.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    // C2 also starts harmless characters, so the second byte decides: C2 85 is refused, C2 A0
    // passes.
    if (byte == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

// The object's three keys, all present, none repeated; other keys ignored.
std::optional<core::JsonDocument> read_record(std::string_view body, std::initializer_list<std::string_view> keys) {
  auto document = core::parse_json_document(body);
  if (!document || !document->root.is_object() || document->duplicate_in(document->root) != nullptr)
    return std::nullopt;
  // The readers below index the root with these keys, and on a const JSON object indexing a
  // missing key is undefined, so presence has to be settled here.
  for (const auto key : keys) {
    if (!document->root.contains(key)) return std::nullopt;
  }
  return std::move(*document);
}

std::optional<std::string> text_of(const Json& value) {
  // Asking a JSON value for the wrong type throws; the test turns a malformed answer into "no
  // record" instead.
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<std::uint64_t> unsigned_of(const Json& value) {
  // Negative, fractional and quoted numbers are refused rather than converted.
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

}  // namespace

std::optional<Challenge> read_challenge(std::string_view body) {
  const auto document = read_record(body, {"ticket", "serverId", "expiresInMs"});
  if (!document) return std::nullopt;
  const Json& root = document->root;
  auto ticket = text_of(root["ticket"]);
  auto server_id = text_of(root["serverId"]);
  const auto expires = unsigned_of(root["expiresInMs"]);
  if (!ticket || ticket->empty() || ticket->size() > 512 || has_control_character(*ticket)) return std::nullopt;
  if (!server_id || !beta_text::is_hex(*server_id, 40, beta_text::HexCase::Either)) return std::nullopt;
  // The lifetime only has to be non-zero: the flow uses the ticket in its very next steps and
  // keeps no timer for it.
  if (!expires || *expires == 0) return std::nullopt;
  return Challenge{std::move(*ticket), std::move(*server_id), *expires};
}

std::optional<Grant> read_grant(std::string_view body, std::string_view account_uuid) {
  const auto document = read_record(body, {"bearer", "uuid", "expiresInMs"});
  if (!document) return std::nullopt;
  const Json& root = document->root;
  auto bearer = text_of(root["bearer"]);
  auto uuid = text_of(root["uuid"]);
  const auto expires = unsigned_of(root["expiresInMs"]);
  if (!bearer || !beta_text::is_hex(*bearer, 64, beta_text::HexCase::Either)) return std::nullopt;
  // Both sides go through plain_uuid, so a mere difference in notation that it removes does not
  // refuse the grant.
  if (!uuid || beta_text::plain_uuid(*uuid) != beta_text::plain_uuid(account_uuid)) return std::nullopt;
  // At least 1000 ms leaves 500 ms of use once kBetaGrantMargin is taken off; a shorter grant
  // could be over as soon as it is stored.
  if (!expires || *expires < 1000) return std::nullopt;
  return Grant{std::move(*bearer), std::move(*uuid), *expires};
}

namespace {

// One request of the flow: 401 and 403 deny, other failures and statuses make
// the service unavailable; a body is kept only when asked for, up to the cap.
std::expected<std::string, GameError> flow_request(const BetaClient& client, core::HttpRequest request,
                                                   bool keep_body) {
  // Stays 0 when no answer arrives at all, which the range check below turns into unavailable.
  long status = 0;
  bool too_long = false;
  std::string body;
  core::HttpStreamHandler handler;
  handler.on_head = [&](const core::HttpResponseHead& head) {
    status = head.status;
    // False stops the transfer before the body, both for a failed status and when the caller needs
    // the status alone.
    return head.status >= 200 && head.status <= 299 && keep_body;
  };
  handler.on_data = [&](std::string_view chunk) {
    // The body never grows past the cap, so the subtraction cannot wrap. With 16000 bytes held, a
    // chunk of 384 still fits and one of 385 ends the transfer.
    if (chunk.size() > kMaxBetaRecordBytes - body.size()) {
      too_long = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  const auto head = client.http->stream(request, handler);
  // The status is judged before the stream's own result, because a transfer stopped by the handler
  // can report an error although the server's answer is known.
  if (status == 401 || status == 403) return std::unexpected(denied());
  if (status < 200 || status > 299 || too_long) return std::unexpected(unavailable());
  // A 2xx whose body is not wanted was broken off on purpose.
  if (!keep_body) return std::string();
  // A 2xx whose connection broke midway ends here, so a partial body is never parsed.
  if (!head) return std::unexpected(unavailable());
  return body;
}

core::HttpRequest json_post(std::string url, const Json& body) {
  core::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = body.dump();
  return request;
}

// The caller holds grant_mutex, since the flow writes client.grant. The grant is stored only after
// the last step, so a failure on the way leaves none behind.
std::expected<std::string, GameError> run_access_flow(BetaClient& client) {
  auto challenge_url = TESK_TRY(beta_url(client, "/v1/beta/challenge"));
  core::HttpRequest ask;
  ask.url = std::move(challenge_url);
  auto challenge_body = TESK_TRY(flow_request(client, std::move(ask), true));
  const auto challenge = read_challenge(challenge_body);
  if (!challenge) return std::unexpected(unavailable());

  Json join;
  join["accessToken"] = client.account.accessToken;
  join["selectedProfile"] = beta_text::plain_uuid(client.account.uuid);
  join["serverId"] = challenge->serverId;
  // The status is the whole result. A 401 or 403 from the session server denies just as one from
  // the beta service does.
  TESK_TRY(flow_request(client, json_post(client.join, join), false));

  auto session_url = TESK_TRY(beta_url(client, "/v1/beta/session"));
  Json session;
  // The beta service gets the ticket and the player's name, not the Minecraft token; that goes
  // only to the join URL.
  session["ticket"] = challenge->ticket;
  session["username"] = client.account.name;
  auto grant_body = TESK_TRY(flow_request(client, json_post(std::move(session_url), session), true));
  auto grant = read_grant(grant_body, client.account.uuid);
  if (!grant) return std::unexpected(unavailable());

  // A grant of 600000 ms is cut to 300000 and used for 299500; one of 60000 is used for 59500. The
  // time counts from when the answer was read.
  const auto lifetime = std::min(std::chrono::milliseconds(grant->expiresInMs), kMaxBetaGrantLifetime);
  // The bearer is copied into the store because the line below moves it out to the caller.
  client.grant = BetaClient::StoredGrant{grant->bearer, client.now() + lifetime - kBetaGrantMargin};
  return std::move(grant->bearer);
}

}  // namespace

std::expected<std::string, GameError> ensure_beta_grant(BetaClient& client, std::optional<std::string_view> rejected) {
  // Threads that need a bearer together queue here, and the first runs the flow. If two were
  // refused with bearer A and the first has fetched B, the second arrives with A as rejected,
  // finds B stored and takes it without another flow.
  const std::scoped_lock lock(client.grant_mutex);
  // Tested under the lock, so threads that waited while the flow was being denied do not start it
  // again.
  if (client.denied.load()) return std::unexpected(denied());
  if (client.grant) {
    if (client.now() < client.grant->until && (!rejected || *rejected != client.grant->bearer))
      return client.grant->bearer;
    // Dropped before the flow, so an expired or rejected bearer is not left in store if the
    // renewal fails.
    client.grant.reset();
  }
  auto bearer = run_access_flow(client);
  // Only a denial is permanent. After an unavailable service the flag stays clear and the next
  // call runs the flow from the challenge again.
  if (!bearer && bearer.error().kind == GameErrorKind::BetaDenied) client.denied = true;
  return bearer;
}

}  // namespace tesk::game
