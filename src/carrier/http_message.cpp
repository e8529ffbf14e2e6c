/*
 * Turns the bytes of a connection into requests and answers into bytes. RequestReader::next()
 * reads into a buffer until parse_request_head() finds a whole head, cuts that head off, then
 * reads the body up to its announced length. What lies beyond the body stays in the buffer and
 * starts the next request, so calls to next() must follow one another on the same reader. After a
 * body over the limit, drop_unread_body() uses the count that next() left behind.
 */
#include "carrier/http_message.h"
#include "core/ascii.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

namespace tesk::carrier {
namespace {

constexpr std::size_t kMaxHeadBytes = std::size_t{64} << 10;
// Packs for install_pack come in one body; a larger one is left unread and
// the command answers for it.
constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;
// Headers a request may hold once only, as they are read (lower case) and named.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kSingleHeaders = {{
    {"content-length", "Content-Length"},
    {"host", "Host"},
    {"origin", "Origin"},
}};

// Strips spaces and tabs only; the result still points into the caller's text.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The token must be given in lower case, since only the list's items are lowered: "Upgrade,
// Keep-Alive" holds "keep-alive".
bool has_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (core::lowered_ascii(trim(list.substr(0, comma))) == token) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Status";
  }
}

std::string status_line(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
}

ReadFailure bad(int status, std::string reason) { return ReadFailure{status, std::move(reason)}; }

}  // namespace

// Compares with the lowered names the parser stores and gives the first match. The view points
// into this request, so it must not outlive it.
std::optional<std::string_view> Request::header(std::string_view name) const {
  const std::string wanted = core::lowered_ascii(name);
  for (const auto& [key, value] : headers) {
    if (key == wanted) return std::string_view(value);
  }
  return std::nullopt;
}

Response Response::text(int status, std::string body) {
  return Response{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
}

// A read error and the end of the stream both give false; callers treat either as a connection
// that ended.
bool RequestReader::fill() {
  std::array<char, 64 * 1024> chunk;
  const auto got = socket_.read_some(chunk);
  if (!got || *got == 0) return false;
  buffer_.append(chunk.data(), *got);
  return true;
}

namespace {

// The next line of the head, without its end (CRLF or a bare LF); nothing when
// its end has not come yet.
std::optional<std::string_view> next_line(std::string_view input, std::size_t& at) {
  // The position moves only when a whole line was found, past its LF.
  const auto end = input.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = input.substr(at, end - at);
  if (line.ends_with('\r')) line.remove_suffix(1);
  at = end + 1;
  return line;
}

}  // namespace

std::expected<std::optional<RequestHead>, ReadFailure> parse_request_head(std::string_view input) {
  using Parsed = std::expected<std::optional<RequestHead>, ReadFailure>;
  // More input may still complete the head, unless 64 KiB have already been passed without its
  // end: 65536 bytes still wait, 65537 are refused with 431.
  const auto incomplete = [&]() -> Parsed {
    if (input.size() > kMaxHeadBytes) return std::unexpected(bad(431, "request head too large"));
    return std::nullopt;
  };
  std::size_t at = 0;
  // Blank lines before a request are skipped, as HTTP/1.1 asks of servers.
  std::optional<std::string_view> request_line;
  do {
    request_line = next_line(input, at);
    if (!request_line) return incomplete();
  } while (request_line->empty());
  std::vector<std::string_view> header_lines;
  for (;;) {
    const auto line = next_line(input, at);
    if (!line) return incomplete();
    if (line->empty()) break;
    header_lines.push_back(*line);
  }
  // A head can arrive whole in the same read that takes it over the limit. Its own length is
  // measured here, not the input's, which may already hold body bytes.
  if (at > kMaxHeadBytes) return std::unexpected(bad(431, "request head too large"));

  RequestHead head;
  head.head_bytes = at;
  Request& request = head.request;
  const auto first_space = request_line->find(' ');
  // In "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the six characters from
  // 4, "/a?x=1", later split into path "/a" and query "x=1".
  const auto last_space = request_line->rfind(' ');
  // A line that starts with a blank has no method.
  if (first_space == std::string_view::npos || first_space == 0 || last_space == first_space)
    return std::unexpected(bad(400, "malformed request line"));
  request.method = std::string(request_line->substr(0, first_space));
  const std::string_view target = request_line->substr(first_space + 1, last_space - first_space - 1);
  const std::string_view version = request_line->substr(last_space + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::unexpected(bad(505, "unsupported HTTP version"));
  if (target.empty() || target.front() != '/') return std::unexpected(bad(400, "malformed request target"));
  const auto question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));

  for (const std::string_view line : header_lines) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::unexpected(bad(400, "malformed header line"));
    request.headers.emplace_back(core::lowered_ascii(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }

  const auto connection = request.header("connection");
  // HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 closes it unless told
  // "keep-alive".
  request.keep_alive = version == "HTTP/1.1" ? !(connection && has_token(*connection, "close"))
                                             : connection && has_token(*connection, "keep-alive");

  if (request.header("transfer-encoding"))
    return std::unexpected(bad(501, "chunked request bodies are not supported; send a Content-Length"));
  // Two lengths leave the body's end to whoever reads them, and two hosts or
  // origins the page check to whichever is looked at: refused, equal or not.
  for (const auto& [key, name] : kSingleHeaders) {
    const auto count = std::ranges::count_if(request.headers, [key](const auto& h) { return h.first == key; });
    if (count > 1) return std::unexpected(bad(400, "more than one " + std::string(name)));
  }
  if (const auto announced = request.header("content-length")) {
    const auto* end = announced->data() + announced->size();
    // The digits must fill the whole value: "12x" stops early, "-1" and "+5" do not start with a
    // digit, and a number too large for size_t sets the error. All get a 400.
    const auto [ptr, error] = std::from_chars(announced->data(), end, head.body_length);
    if (announced->empty() || error != std::errc() || ptr != end)
      return std::unexpected(bad(400, "malformed Content-Length"));
  }
  return head;
}

std::expected<Request, ReadFailure> RequestReader::next() {
  std::optional<RequestHead> head;
  for (;;) {
    // Parsing starts again from the front of the buffer after each read; nothing is removed until
    // the head is complete.
    auto parsed = parse_request_head(buffer_);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    if (*parsed) {
      head = std::move(**parsed);
      break;
    }
    if (!fill()) return std::unexpected(ReadFailure{});
  }
  // Safe to erase, as the parsed request owns copies of its strings. The buffer now starts with
  // the body.
  buffer_.erase(0, head->head_bytes);
  Request request = std::move(head->request);
  const std::size_t length = head->body_length;
  const auto expect = request.header("expect");
  const bool asks_first = expect && core::lowered_ascii(*expect) == "100-continue";

  if (length > kMaxBodyBytes) {
    request.body_over_limit = true;
    // The rest of the body would otherwise be read as the next request.
    request.keep_alive = false;
    // A peer that waits to be asked for the body sends none of it.
    unread_body_ = asks_first ? 0 : length - std::min(length, buffer_.size());
    buffer_.clear();
    return request;
  }

  // Asked for only while part of the body is missing; a peer that already sent it all needs no
  // 100.
  if (length > buffer_.size() && asks_first) {
    if (socket_.write_all(status_line(100) + "\r\n")) return std::unexpected(ReadFailure{});
  }
  while (buffer_.size() < length) {
    if (!fill()) return std::unexpected(ReadFailure{});
  }
  request.body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  return request;
}

void RequestReader::drop_unread_body() {
  std::array<char, 64 * 1024> chunk;
  while (unread_body_ > 0) {
    // Never asks for more than is left of the body. An error or the end of the stream stops the
    // loop, and the count is cleared either way.
    const auto got = socket_.read_some(std::span(chunk).first(std::min(chunk.size(), unread_body_)));
    if (!got || *got == 0) break;
    unread_body_ -= *got;
  }
  unread_body_ = 0;
}

std::string format_response(const Response& response, bool keep_alive, bool with_body) {
  std::string out = status_line(response.status);
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  // Counts the body even when it is left out below, so a HEAD answer names the length a GET would
  // have.
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (!keep_alive) out += "Connection: close\r\n";
  out += "\r\n";
  if (with_body) out += response.body;
  return out;
}

// No Content-Length is written, so the end of the connection marks the end of the body.
std::string format_stream_head(int status, const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out = status_line(status);
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out;
}

}  // namespace tesk::carrier
