/*
 * Maps requests to calls and replies to answers. Both request functions start with call_head,
 * which checks the path and prepares name and headers; the content type then decides between an
 * argument record and raw bytes. A refusal travels in the error side as a complete HttpAnswer,
 * ready to send without a dispatcher.
 */
#include "core/reply_http.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/json_body.h"
#include "core/text.h"

namespace tesk::core {
namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kText = "text/plain; charset=utf-8";

// "Application/JSON; charset=utf-8" -> "application/json".
std::string media_type(std::string_view content_type) {
  // Without a semicolon find gives npos, and substr then keeps the whole value.
  content_type = content_type.substr(0, content_type.find(';'));
  while (!content_type.empty() && (content_type.front() == ' ' || content_type.front() == '\t'))
    content_type.remove_prefix(1);
  while (!content_type.empty() && (content_type.back() == ' ' || content_type.back() == '\t'))
    content_type.remove_suffix(1);
  return lowered_ascii(content_type);
}

// The call's name and headers, before its body is looked at.
std::expected<Call, HttpAnswer> call_head(std::string_view path,
                                          std::vector<std::pair<std::string, std::string>> headers) {
  if (!path.starts_with(kCommandPathPrefix))
    return std::unexpected(HttpAnswer{404, std::string(kText), "no command at " + std::string(path)});
  Call call;
  // "/_cmd/boot%20" names the command "boot ", as the page wrote it.
  call.name = percent_decode(path.substr(kCommandPathPrefix.size()));
  // Names are lowered before is_json_body asks for "content-type", so the sender's spelling of the
  // header does not matter. Values keep their case.
  for (auto& [name, value] : headers) name = lowered_ascii(name);
  call.headers = std::move(headers);
  return call;
}

// Whether the body is the argument record: by its type, or empty without one.
bool is_json_body(const Call& call, bool empty) {
  const auto content_type = call.header("content-type");
  // An explicit type decides alone: an empty text/plain body is still raw bytes. Without a type,
  // only an empty body counts as the record.
  return content_type ? media_type(*content_type) == kJson : empty;
}

}  // namespace

HttpAnswer reply_to_http(Reply reply) {
  switch (reply.kind) {
    case Reply::Kind::Value:
      return {200, std::string(kJson), std::move(reply.body)};
    case Reply::Kind::Error:
      return {400, std::string(kJson), std::move(reply.body)};
    case Reply::Kind::Text:
      break;
  }
  return {400, std::string(kText), std::move(reply.body)};
}

std::expected<Call, HttpAnswer> call_from_http(std::string_view path, std::string body,
                                               std::vector<std::pair<std::string, std::string>> headers) {
  auto head = call_head(path, std::move(headers));
  if (!head) return head;
  Call call = std::move(*head);
  if (!is_json_body(call, body.empty())) {
    call.payload = RawBody{std::move(body)};
    return call;
  }
  // The parser would refuse an empty text, so a command without arguments gets its empty record
  // here.
  if (body.empty()) {
    call.payload = nlohmann::json::object();
    return call;
  }
  auto payload = parse_json(body);
  if (!payload) return std::unexpected(HttpAnswer{400, std::string(kText), "invalid JSON body: " + payload.error()});
  call.payload = std::move(*payload);
  return call;
}

std::expected<Call, HttpAnswer> call_over_limit(std::string_view path,
                                                std::vector<std::pair<std::string, std::string>> headers) {
  auto call = call_head(path, std::move(headers));
  if (!call) return call;
  // A body over the limit is not empty, hence false: without a Content-Type it counts as raw
  // bytes.
  if (is_json_body(*call, false))
    return std::unexpected(HttpAnswer{413, std::string(kText), "the request body is larger than 1 GiB"});
  call->payload = RawBody{{}, true};
  return call;
}

}  // namespace tesk::core
