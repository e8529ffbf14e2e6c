// Requests over the online session and the cape side's reading of refused answers.

#include "capes/online_request.h"

#include <algorithm>
#include <initializer_list>

#include "capes/online_messages.h"
#include "core/json_body.h"

namespace tesk::capes {
namespace {

using nlohmann::json;

constexpr std::uint64_t kDefaultRetryAfter = 60;

// The answer read under the limit, and whether any answer came at all.
struct Exchange {
  core::Result<HttpAnswer> result;
  // Turns true with the head, so it stays true when the body then breaks off.
  bool answered = false;
};

// The two handlers fill the answer while client.stream runs; the flags they set then decide, in
// the order tested below, which outcome the caller sees.
Exchange exchange_limited(const core::HttpClient& client, const core::HttpRequest& request, std::size_t limit) {
  HttpAnswer answer;
  bool over_limit = false;
  bool answered = false;
  core::HttpStreamHandler handler;
  handler.on_head = [&](const core::HttpResponseHead& head) {
    answered = true;
    answer.status = static_cast<std::uint16_t>(head.status);
    answer.contentType = std::string(head.header("content-type").value_or(""));
    return true;
  };
  handler.on_data = [&](std::string_view chunk) {
    // One byte past the limit is enough to refuse the answer.
    const std::size_t room = limit + 1 - answer.body.size();
    // With limit 10 and 8 bytes held, room is 3: a chunk of 2 fits and passes, while a chunk of 5
    // adds 3 bytes, makes 11 and ends the read. A body of exactly 10 bytes is accepted.
    answer.body.append(chunk.substr(0, room));
    if (answer.body.size() <= limit) return true;
    over_limit = true;
    return false;
  };
  auto head = client.stream(request, handler);
  // Tested before head, so a read stopped by on_data is reported as too large, whatever stream
  // made of the stop.
  if (over_limit) return {std::unexpected(core::error_text("cape.unavailable", kAnswerOverLimit)), true};
  if (!head) {
    auto error = std::move(head.error());
    error.url.clear();  // the detail never names the request's URL
    return {std::unexpected(core::error_string("cape.unavailable", error.describe())), answered};
  }
  answer.status = static_cast<std::uint16_t>(head->status);
  return {std::move(answer), true};
}

}  // namespace

core::Result<HttpAnswer> read_answer_limited(const core::HttpClient& client, const core::HttpRequest& request,
                                             std::size_t limit) {
  return exchange_limited(client, request, limit).result;
}

core::Result<HttpAnswer> session_request(const OnlineSession& session, std::string_view method, std::string_view path,
                                         const std::optional<json>& body, std::size_t limit,
                                         const std::optional<std::string>& idempotency_key) {
  // Restarts the idle time that the keep-alive loop watches before the request goes out; the touch
  // after the answer restarts it once more. Without an answer only this first one counts.
  touch_session(session);
  core::HttpRequest request;
  request.method = std::string(method);
  // start_online_session strips trailing slashes from the base, so the path has to bring the "/"
  // between them.
  request.url = session.api_base() + std::string(path);
  request.headers.push_back({"Authorization", "Bearer " + session.bearer()});
  if (idempotency_key) request.headers.push_back({"Idempotency-Key", *idempotency_key});
  if (body) {
    request.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
    request.body = body->dump(-1, ' ', false, json::error_handler_t::replace);
  }
  auto exchange = exchange_limited(session.client(), request, limit);
  if (exchange.answered) touch_session(session);
  return std::move(exchange.result);
}

core::Result<HttpAnswer> cape_session_request(OnlineSessions& sessions, const OnlineIdentity& identity,
                                              const SessionRequest& request) {
  // Asks for the session anew at each call, so the second send does not go on with the handle that
  // got the 401.
  const auto send = [&]() -> core::Result<HttpAnswer> {
    auto session = require_cape_library(online_session(sessions, identity));
    if (!session) return std::unexpected(cape_session_error(session.error()));
    return session_request(**session, request.method, request.path, request.body, request.limit,
                           request.idempotencyKey);
  };
  auto answer = send();
  if (!answer || answer->status != 401) return answer;
  // Without this, online_session could hand back the same session, since a refused bearer changes
  // neither its alive flag nor its expiry.
  close_online_session(sessions);
  // A second 401 goes back to the caller as an answer, which cape_answer_error turns into
  // cape.loginExpired.
  return send();
}

// The order of the tests decides when status and code point to different keys: 401 and 429 go
// before any code, so a 429 with CAPES_LIMIT is cape.rateLimited, while a 413 with CAPE_CONFLICT
// is cape.conflict.
core::CommandError cape_answer_error(const HttpAnswer& answer) {
  const json body = core::parse_json_body(answer.body);
  std::string code;
  if (body.is_object()) {
    if (const auto found = body.find("code"); found != body.end() && found->is_string())
      code = found->get<std::string>();
  }
  const auto is = [&](std::initializer_list<std::string_view> codes) {
    return std::ranges::find(codes, std::string_view(code)) != codes.end();
  };
  if (answer.status == 401) return core::error_key("cape.loginExpired");
  if (answer.status == 429) {
    std::uint64_t seconds = kDefaultRetryAfter;
    if (body.is_object()) {
      // A retryAfter of 120 gives 120; a missing, negative or text one leaves 60.
      if (const auto retry = body.find("retryAfter"); retry != body.end() && is_non_negative_integer(*retry)) {
        seconds = retry->get<std::uint64_t>();
      }
    }
    return core::error_number("cape.rateLimited", seconds);
  }
  if (is({"MINECRAFT_AUTH_EXPIRED", "MINECRAFT_AUTH_REQUIRED", "MINECRAFT_ACCOUNT_MISMATCH"})) {
    return core::error_key("cape.loginExpired");
  }
  if (is({"CAPES_LIMIT"})) return core::error_key("cape.limit");
  if (is({"CAPE_CONFLICT", "IDEMPOTENCY_CONFLICT", "ANIMATED_SLOT_CONFLICT"})) return core::error_key("cape.conflict");
  if (is({"ANIMATED_SLOT_LOCKED"})) return core::error_key("cape.slotLocked");
  if (answer.status == 413 || is({"INVALID_IMAGE"})) return core::error_key("cape.invalidImage");
  if (is({"CAPE_BLOCKED"})) return core::error_key("cape.blocked");
  if (is({"CAPE_REMOVED", "CAPE_NOT_FOUND"})) return core::error_key("cape.gone");
  if (is({"OFFICIAL_CAPE_NOT_OWNED"})) return core::error_key("cape.notAllowed");
  // A code not listed above, such as BUSY with status 503, gives the detail "HTTP 503 BUSY".
  return core::error_string("cape.unavailable", "HTTP " + std::to_string(answer.status) + " " + code);
}

}  // namespace tesk::capes
