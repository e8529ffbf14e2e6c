/*
 * Builds the authorize address for the browser, then answers plain HTTP on the loopback listener
 * until the redirect comes back. wait_for_redirect takes one connection at a time, has
 * judge_redirect classify its request, sends the matching answer and returns on a denial or a
 * code. Other requests, such as one for an icon, get an empty answer and the wait goes on.
 * authorize_url and wait_for_redirect must be given the same state, or the real redirect is
 * ignored.
 */
#include "accounts/login_redirect.h"

#include <array>
#include <map>
#include <string>

#include "accounts/form_encoding.h"
#include "core/text.h"
#include "platform/loopback_socket.h"

namespace tesk::accounts {
namespace {

using namespace std::chrono_literals;

// Also sets roughly how late a cancel or the time limit is noticed while no connection is pending.
constexpr std::chrono::milliseconds kAcceptPause = 60ms;
// Connections are read one after another, so a browser that connects and sends nothing would
// otherwise hold up the whole wait.
constexpr std::chrono::milliseconds kReadTimeout = 2000ms;
constexpr std::size_t kMaxRequestBytes = 8192;

// A 204 tells the browser to stay on the page it already shows.
constexpr std::string_view kNoContent = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
constexpr std::string_view kDeniedText = "Sign-in was cancelled. Return to the launcher to try again.";
constexpr std::string_view kReceivedText = "Sign-in received. You can close this window.";

std::string plain_text_answer(std::string_view body) {
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: ";
  answer += std::to_string(body.size());
  answer += "\r\nConnection: close\r\n\r\n";
  answer += body;
  return answer;
}

// The second word of the request line; "/" when there is none.
std::string request_target(std::string_view text) {
  // Only the request line matters. In "GET /?code=a HTTP/1.1" the first blank closes "GET" as word
  // 1, the second closes "/?code=a" as word 2, and that is returned.
  const auto line = text.substr(0, text.find('\n'));
  std::size_t offset = 0;
  int word = 0;
  std::string current;
  while (offset < line.size()) {
    const auto scalar = core::next_utf8_scalar(line, offset);
    const bool blank = core::is_unicode_whitespace(scalar.value);
    if (!blank) {
      current.append(line.substr(offset, scalar.length));
    } else if (!current.empty()) {
      if (++word == 2) return current;
      current.clear();
    }
    offset += scalar.length;
  }
  // A line that ends right after its second word has no blank to close it, so that word is counted
  // here.
  if (!current.empty() && ++word == 2) return current;
  return "/";
}

// Splits before decoding, so an encoded "&" or "=" inside a value does not break the field apart.
// "a=1&b" gives a the value "1" and b an empty one.
std::map<std::string, std::string> query_fields(std::string_view query) {
  std::map<std::string, std::string> fields;
  for (;;) {
    const auto amp = query.find('&');
    const auto field = query.substr(0, amp);
    const auto eq = field.find('=');
    const auto name = core::decode_form_component(field.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::string() : core::decode_form_component(field.substr(eq + 1));
    fields.insert_or_assign(name, std::move(value));  // a later field of the same name wins
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return fields;
}

RedirectVerdict read_one(platform::StreamSocket& connection, std::string_view state) {
  std::string request;
  // Reads only once the timeout is in force, as the read could otherwise block without limit. If
  // either call fails, the request stays empty, its target becomes "/" and the verdict is
  // NotAwaited.
  if (!connection.set_read_timeout(kReadTimeout)) {
    std::array<char, kMaxRequestBytes> buffer{};
    if (auto got = connection.read_some(buffer)) request.assign(buffer.data(), *got);
  }
  return judge_redirect(request, state);
}

}  // namespace

std::string login_redirect_uri(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

// The offline_access scope asks for a refresh token, which exchange_code requires in the answer.
std::string authorize_url(const MicrosoftEndpoints& endpoints, std::string_view redirect_uri, std::string_view state) {
  const std::array<FormField, 6> fields{{
      {"client_id", endpoints.client_id},
      {"response_type", "code"},
      {"redirect_uri", std::string(redirect_uri)},
      {"scope", "XboxLive.signin offline_access"},
      {"state", std::string(state)},
      {"prompt", "select_account"},
  }};
  return endpoints.identity_base + "/oauth20_authorize.srf?" + encode_form(fields);
}

RedirectVerdict judge_redirect(std::string_view request_bytes, std::string_view state) {
  const std::string text = core::utf8_lossy(request_bytes);
  const std::string target = request_target(text);
  if (!target.starts_with("/?")) return {};
  auto fields = query_fields(std::string_view(target).substr(2));
  const auto sent_state = fields.find("state");
  // Checked before error and code, so a request without our state can neither end the sign-in as
  // denied nor supply a code.
  if (sent_state == fields.end() || sent_state->second != state) return {};
  if (fields.contains("error")) return {RedirectVerdict::Kind::Denied, {}};
  const auto code = fields.find("code");
  // A blank code counts as no redirect at all, so the wait continues instead of sending it on for
  // exchange.
  if (code == fields.end() || core::trim_unicode_whitespace(code->second).empty()) return {};
  return {RedirectVerdict::Kind::Code, code->second};
}

std::string redirect_answer(RedirectVerdict::Kind kind) {
  switch (kind) {
    case RedirectVerdict::Kind::Denied:
      return plain_text_answer(kDeniedText);
    case RedirectVerdict::Kind::Code:
      return plain_text_answer(kReceivedText);
    case RedirectVerdict::Kind::NotAwaited:
      break;
  }
  return std::string(kNoContent);
}

core::Result<std::string> wait_for_redirect(platform::LoopbackListener& listener, std::string_view state,
                                            const core::CancelFlag& cancel, const core::WaitClock& clock) {
  const auto started = clock.now();
  for (;;) {
    // Tested before the time limit, so a cancel is reported as such even when the limit has passed
    // too. Both tests run between connections, not during a read.
    if (cancel && cancel->load()) return std::unexpected(core::error_key("login.cancelled"));
    if (clock.now() - started > kLoginTimeLimit) return std::unexpected(core::error_key("login.timeout"));
    auto connection = listener.accept();
    if (!connection) {
      // On a non-blocking listener these two errors just mean that nobody has connected yet; any
      // other error ends the wait.
      if (connection.error() == std::errc::resource_unavailable_try_again ||
          connection.error() == std::errc::operation_would_block) {
        clock.sleep(kAcceptPause);
        continue;
      }
      return std::unexpected(core::error_io("login.failedGeneric", connection.error()));
    }
    const auto verdict = read_one(*connection, state);
    (void)connection->write_all(redirect_answer(verdict.kind));  // the browser may be gone: no matter
    if (verdict.kind == RedirectVerdict::Kind::Denied)
      return std::unexpected(core::error_key("login.cancelledOrDenied"));
    if (verdict.kind == RedirectVerdict::Kind::Code) return verdict.code;
  }
}

}  // namespace tesk::accounts
