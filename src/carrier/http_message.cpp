#include "carrier/http_message.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tesk::carrier {
namespace {

constexpr std::size_t kMaxHeadBytes = std::size_t{64} << 10;
// Packs for install_pack come in one body; anything larger is no page's doing.
constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool has_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (lowered(trim(list.substr(0, comma))) == token) return true;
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

std::optional<std::string_view> Request::header(std::string_view name) const {
  const std::string wanted = lowered(name);
  for (const auto& [key, value] : headers) {
    if (key == wanted) return std::string_view(value);
  }
  return std::nullopt;
}

Response Response::text(int status, std::string body) {
  return Response{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
}

bool RequestReader::fill() {
  std::array<char, 64 * 1024> chunk;
  const auto got = socket_.read_some(chunk);
  if (!got || *got == 0) return false;
  buffer_.append(chunk.data(), *got);
  return true;
}

std::expected<Request, ReadFailure> RequestReader::next() {
  std::size_t head_end;
  for (;;) {
    head_end = buffer_.find("\r\n\r\n");
    if (head_end != std::string::npos) break;
    if (buffer_.size() > kMaxHeadBytes) return std::unexpected(bad(431, "request head too large"));
    if (!fill()) return std::unexpected(ReadFailure{});
  }
  if (head_end > kMaxHeadBytes) return std::unexpected(bad(431, "request head too large"));
  const std::string head = buffer_.substr(0, head_end);
  buffer_.erase(0, head_end + 4);

  Request request;
  std::string_view lines = head;
  const auto first_end = lines.find("\r\n");
  const std::string_view request_line = lines.substr(0, first_end);
  lines = first_end == std::string_view::npos ? std::string_view() : lines.substr(first_end + 2);

  const auto first_space = request_line.find(' ');
  const auto last_space = request_line.rfind(' ');
  // A line that starts with a blank has no method.
  if (first_space == std::string_view::npos || first_space == 0 || last_space == first_space)
    return std::unexpected(bad(400, "malformed request line"));
  request.method = std::string(request_line.substr(0, first_space));
  const std::string_view target = request_line.substr(first_space + 1, last_space - first_space - 1);
  const std::string_view version = request_line.substr(last_space + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::unexpected(bad(505, "unsupported HTTP version"));
  if (target.empty() || target.front() != '/') return std::unexpected(bad(400, "malformed request target"));
  const auto question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));

  while (!lines.empty()) {
    const auto end = lines.find("\r\n");
    const std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::unexpected(bad(400, "malformed header line"));
    request.headers.emplace_back(lowered(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }

  const auto connection = request.header("connection");
  request.keep_alive = version == "HTTP/1.1" ? !(connection && has_token(*connection, "close"))
                                             : connection && has_token(*connection, "keep-alive");

  if (request.header("transfer-encoding"))
    return std::unexpected(bad(501, "chunked request bodies are not supported; send a Content-Length"));
  std::size_t length = 0;
  if (const auto announced = request.header("content-length")) {
    const auto* end = announced->data() + announced->size();
    const auto [ptr, error] = std::from_chars(announced->data(), end, length);
    if (announced->empty() || error != std::errc() || ptr != end)
      return std::unexpected(bad(400, "malformed Content-Length"));
  }
  if (length > kMaxBodyBytes) return std::unexpected(bad(413, "request body too large"));

  if (length > buffer_.size()) {
    if (const auto expect = request.header("expect"); expect && lowered(*expect) == "100-continue") {
      if (socket_.write_all(status_line(100) + "\r\n")) return std::unexpected(ReadFailure{});
    }
  }
  while (buffer_.size() < length) {
    if (!fill()) return std::unexpected(ReadFailure{});
  }
  request.body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  return request;
}

std::string format_response(const Response& response, bool keep_alive, bool with_body) {
  std::string out = status_line(response.status);
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (!keep_alive) out += "Connection: close\r\n";
  out += "\r\n";
  if (with_body) out += response.body;
  return out;
}

std::string format_stream_head(int status, const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out = status_line(status);
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out;
}

}  // namespace tesk::carrier
