/*
 * Runs a small HTTP/1.x server on a loopback port, so a client under test talks over real sockets.
 * One thread accepts; each connection gets a thread that reads a request, records it, looks up a
 * handler and writes the answer, cut, stalled or trickled as the response says. Routes, recorded
 * requests, open descriptors and the stop flag are guarded by mutex_, which is released before a
 * handler runs, since handlers may call back into the server. Stopping must first wake the blocked
 * threads and then join them, the accept thread before the others, so that no new connection
 * thread can appear meanwhile.
 */
#include "fakes/loopback_http_server.h"
#include "core/ascii.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace tesk::test {
namespace {

// Tested before each further read, so a head may overshoot by up to one chunk: a buffer of 65536
// bytes is still read into once more, one of 65537 drops the connection.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// The result points into the caller's text, so it must not outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Accepts plain decimal digits and nothing else: "12" gives 12, while "", "-1", "12x" and a number
// too large for size_t give nothing. Comparing ptr with end is what catches trailing characters.
std::optional<std::size_t> parse_size(std::string_view text) {
  std::size_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// A status outside the table still gets a phrase, so 418 goes out as "HTTP/1.1 418 Status".
std::string_view reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Pass name in lower case: just the response's own header names are lowered before the comparison.
bool has_header(const FakeResponse& response, std::string_view name) {
  return std::ranges::any_of(response.headers, [&](const auto& h) { return core::lowered_ascii(h.first) == name; });
}

// Parses "METHOD target HTTP/x.y" and the header lines; nothing when malformed.
std::optional<FakeRequest> parse_head(std::string_view head, bool& http10) {
  const auto line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  // Without a first space, npos + 1 wraps to 0 and this search finds nothing either, so the check
  // below covers both cases.
  const auto second_space = request_line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
  FakeRequest request;
  request.method = std::string(request_line.substr(0, first_space));
  request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  // Everything after the second space counts as the version, so a target with a raw space, as in
  // "GET /a b HTTP/1.1", leaves "b HTTP/1.1" and is refused.
  const std::string_view version = request_line.substr(second_space + 1);
  if (!version.starts_with("HTTP/1.")) return std::nullopt;
  http10 = version == "HTTP/1.0";
  const auto question = request.target.find('?');
  // With no "?" the position is npos and the path is the whole target; "/a?x=1" splits into "/a"
  // and "x=1".
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) request.query = request.target.substr(question + 1);

  std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    auto end = head.find("\r\n", pos);
    // The caller cuts the head before its closing blank line, so the last header has no line
    // break; pos then lands past the end and the loop stops.
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string name = core::lowered_ascii(line.substr(0, colon));
    const std::string value(trim(line.substr(colon + 1)));
    // A repeated header is appended to the first: two "Content-Length: 5" lines become "5, 5",
    // which parse_size later refuses.
    auto [it, inserted] = request.headers.try_emplace(name, value);
    if (!inserted) it->second += ", " + value;
  }
  return request;
}

// Turns a 200 into the 206 or 416 that the Range header asks for; leaves the
// answer alone when the header is absent, malformed or names several ranges.
void apply_range(const FakeRequest& request, FakeResponse& response) {
  response.headers.emplace_back("Accept-Ranges", "bytes");
  const auto range = request.header("range");
  if (response.status != 200 || !range || !range->starts_with("bytes=")) return;
  // Skips the six characters of "bytes=".
  const std::string_view range_text = std::string_view(*range).substr(6);
  const auto dash = range_text.find('-');
  if (range_text.find(',') != std::string_view::npos || dash == std::string_view::npos) return;
  const std::string_view first = trim(range_text.substr(0, dash));
  const std::string_view last = trim(range_text.substr(dash + 1));
  const std::size_t total = response.body.size();

  std::size_t start = 0;
  std::size_t end = 0;  // inclusive
  bool satisfiable = true;
  // "bytes=-3" on a 10-byte body gives 7 to 9. A suffix longer than the body is capped, so
  // "bytes=-20" gives 0 to 9 instead of wrapping below zero.
  if (first.empty()) {
    const auto suffix = parse_size(last);
    if (!suffix) return;
    satisfiable = *suffix > 0 && total > 0;
    start = total - std::min(*suffix, total);
    end = total == 0 ? 0 : total - 1;
  } else {
    const auto from = parse_size(first);
    const auto to = last.empty() ? std::optional<std::size_t>(total == 0 ? 0 : total - 1) : parse_size(last);
    // An end before the start, as in "bytes=5-2", counts as malformed and leaves the full 200,
    // whereas a start past the body goes on to the 416.
    if (!from || !to || (!last.empty() && *to < *from)) return;
    satisfiable = *from < total;
    start = *from;
    end = std::min(*to, total == 0 ? 0 : total - 1);
  }
  if (!satisfiable) {
    response.status = 416;
    response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
    response.body.clear();
    return;
  }
  response.status = 206;
  response.headers.emplace_back(
      "Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(total));
  // The end is inclusive, hence the + 1: 2 to 5 is four bytes.
  response.body = response.body.substr(start, end - start + 1);
}

}  // namespace

// parse_head stores names in lower case, so lowering the wanted name is enough for a match in any
// spelling.
std::optional<std::string> FakeRequest::header(std::string_view name) const {
  const auto it = headers.find(core::lowered_ascii(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

FakeResponse FakeResponse::text(int status, std::string body) {
  FakeResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers.emplace_back("Content-Type", "text/plain");
  return response;
}

FakeResponse FakeResponse::redirect(int status, std::string location) {
  FakeResponse response;
  response.status = status;
  response.headers.emplace_back("Location", std::move(location));
  return response;
}

// Appends without replacing, so the same name set twice is sent twice. Returning the response lets
// calls be chained.
FakeResponse& FakeResponse::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

// The accept thread starts last, when the descriptor and port are set. On failure no thread runs
// and listen_fd_ is -1, a state that stop() can handle.
LoopbackHttpServer::LoopbackHttpServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    ADD_FAILURE() << "socket: " << std::strerror(errno);
    return;
  }
  const int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free one, which getsockname reads back below; servers in
  // parallel tests thus don't collide.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 128) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The message is built before close(), which could overwrite errno.
    ADD_FAILURE() << "listen on 127.0.0.1: " << std::strerror(errno);
    ::close(listen_fd_);
    listen_fd_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  accept_thread_ = std::thread([this] { accept_loop(); });
}

// The threads use this object's members, so they must have ended before the members are destroyed.
LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

std::string LoopbackHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackHttpServer::route(std::string method, std::string path, FakeHandler handler) {
  const std::scoped_lock lock(mutex_);
  std::erase_if(routes_, [&](const Route& r) { return r.method == method && r.path == path; });
  // An answer already under way is unaffected by a replacement, because answer() works on its own
  // copy of the handler.
  routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

void LoopbackHttpServer::route(std::string method, std::string path, FakeResponse response) {
  // The stored response is copied for every request, so changes made while sending don't carry
  // over to the next one. The lock is taken in the other overload; taking it here as well would
  // deadlock.
  route(std::move(method), std::move(path), [response = std::move(response)](const FakeRequest&) { return response; });
}

std::size_t LoopbackHttpServer::request_count() const {
  const std::scoped_lock lock(mutex_);
  return requests_.size();
}

// Compares the path without its query, so "/a?x=1" counts for "/a". Requests that found no route
// are included, malformed ones are not.
std::size_t LoopbackHttpServer::request_count(std::string_view path) const {
  const std::scoped_lock lock(mutex_);
  return static_cast<std::size_t>(
      std::ranges::count_if(requests_, [&](const FakeRequest& r) { return r.path == path; }));
}

std::vector<FakeRequest> LoopbackHttpServer::requests() const {
  const std::scoped_lock lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::stop() {
  {
    const std::scoped_lock lock(mutex_);
    // Set under the lock, so a thread entering pause() either sees the flag or is already waiting
    // when the notification comes.
    stopping_ = true;
    // Shut down rather than close: each connection thread closes its own
    // descriptor, so a number is never reused under its feet.
    for (const int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  stopping_cv_.notify_all();
  // Wakes the accept thread out of its blocking accept4. The descriptor is closed further down,
  // once that thread can no longer use it.
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  if (accept_thread_.joinable()) accept_thread_.join();
  // The threads are moved out and joined without the lock, because each connection thread takes
  // mutex_ on its way out and would otherwise wait forever.
  std::list<std::thread> threads;
  {
    const std::scoped_lock lock(mutex_);
    threads.swap(connection_threads_);
  }
  for (auto& thread : threads) thread.join();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
}

void LoopbackHttpServer::accept_loop() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listener was shut down
    }
    // Sends small writes without delay, so trickled pieces leave as separate steps and aren't
    // gathered up.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::scoped_lock lock(mutex_);
    // stop() may already have gone through open_fds_; a connection registered after that would not
    // be shut down, and joining its thread could hang.
    if (stopping_) {
      ::close(fd);
      return;
    }
    ++connections_accepted_;
    open_fds_.push_back(fd);
    // A finished thread stays in the list until stop() joins it.
    connection_threads_.emplace_back([this, fd] { serve_connection(fd); });
  }
}

void LoopbackHttpServer::serve_connection(int fd) {
  // Kept across requests, because one read may bring in the start of the next request along with
  // the current one.
  std::string buffer;
  char chunk[16 * 1024];
  const auto receive = [&] {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  };

  for (bool keep_alive = true; keep_alive;) {
    std::size_t head_end = std::string::npos;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeadBytes || !receive()) {
        keep_alive = false;
        break;
      }
    }
    if (!keep_alive) break;

    bool http10 = false;
    auto request = parse_head(std::string_view(buffer).substr(0, head_end), http10);
    // The view given to parse_head points into the buffer, so this must come after it has copied
    // its parts. The 4 covers the blank line that ends the head.
    buffer.erase(0, head_end + 4);
    if (!request) {
      FakeRequest none;
      send_response(fd, none, FakeResponse::text(400, "malformed request"));
      // With no usable head the length of the body is unknown, so the start of a next request
      // can't be found and the connection ends.
      break;
    }
    if (request->header("transfer-encoding")) {
      send_response(fd, *request, FakeResponse::text(501, "chunked request bodies are not supported"));
      break;
    }
    std::size_t body_length = 0;
    if (const auto length = request->header("content-length")) {
      const auto parsed = parse_size(*length);
      if (!parsed) {
        send_response(fd, *request, FakeResponse::text(400, "bad Content-Length"));
        break;
      }
      body_length = *parsed;
    }
    // Such a client may hold back its body until it gets this interim answer, while the loop below
    // waits for that body.
    if (body_length > 0 && core::lowered_ascii(request->header("expect").value_or("")) == "100-continue") {
      if (!send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n", false)) break;
    }
    while (buffer.size() < body_length) {
      if (!receive()) {
        keep_alive = false;
        break;
      }
    }
    if (!keep_alive) break;
    request->body = buffer.substr(0, body_length);
    buffer.erase(0, body_length);

    {
      const std::scoped_lock lock(mutex_);
      // Recorded before the answer goes out, so a client that has its response, and the handler
      // itself, already find the request counted.
      requests_.push_back(*request);
    }
    const bool client_closes = http10 || core::lowered_ascii(request->header("connection").value_or("")) == "close";
    // send_response stands first so that the answer is sent even when the client asked to close.
    keep_alive = send_response(fd, *request, answer(*request)) && !client_closes;
  }

  // Removing and closing happen under one lock, so stop() can't shut down a number that has been
  // closed and given to another socket.
  const std::scoped_lock lock(mutex_);
  std::erase(open_fds_, fd);
  ::close(fd);
}

FakeResponse LoopbackHttpServer::answer(const FakeRequest& request) {
  FakeHandler handler;
  {
    const std::scoped_lock lock(mutex_);
    const auto find = [&](std::string_view method) {
      return std::ranges::find_if(routes_,
                                  [&](const Route& r) { return r.method == method && r.path == request.path; });
    };
    auto it = find(request.method);
    // A route registered for HEAD itself wins; the GET route is just the fallback.
    if (it == routes_.end() && request.method == "HEAD") it = find("GET");
    if (it != routes_.end()) handler = it->handler;
  }
  // Outside the lock: handlers may look at the server's counters.
  return handler ? handler(request) : FakeResponse::text(404, "not found");
}

bool LoopbackHttpServer::send_response(int fd, const FakeRequest& request, FakeResponse response) {
  // Runs first, so cut_after and stall_after count bytes of the selected range, not of the whole
  // body.
  if (response.ranges) apply_range(request, response);
  const bool no_body = response.status == 204 || response.status == 304 || response.status < 200;
  // A cut at or beyond the end is no cut: with 10 bytes, cut_after = 10 sends everything and
  // leaves the connection open.
  const bool cut = response.cut_after && *response.cut_after < response.body.size();
  const bool closing = response.close || cut;

  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason_phrase(response.status)) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  // Uses the size before the cut: 10 bytes with cut_after = 4 announce 10 and deliver 4. HEAD
  // likewise announces the length without sending a body. A Content-Length set by the route is
  // kept.
  if (!no_body && !has_header(response, "content-length")) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  if (closing) head += "Connection: close\r\n";
  head += "\r\n";

  std::string_view body = (no_body || request.method == "HEAD") ? std::string_view() : response.body;
  if (cut) body = body.substr(0, *response.cut_after);

  std::string pending_head;
  if (response.headers_first) {
    if (!send_all(fd, head, false)) return false;
  } else {
    pending_head = std::move(head);
  }
  bool stalled = false;
  std::size_t pos = 0;
  // The second condition gets a delayed head out even when the body is empty.
  while (pos < body.size() || !pending_head.empty()) {
    if (!stalled && response.stall_after && pos >= *response.stall_after) {
      stalled = true;
      if (!pause(response.stall_for)) return false;
      continue;
    }
    std::size_t end = body.size();
    if (response.trickle_bytes > 0) end = std::min(end, pos + response.trickle_bytes);
    // Ends the piece exactly at the stall point. With 10 bytes, trickle_bytes = 3 and stall_after
    // = 4, the pieces are 0-3, 3-4, the stall, then 4-7 and 7-10.
    if (!stalled && response.stall_after) end = std::min(end, *response.stall_after);
    if (!pending_head.empty()) {
      if (!send_all(fd, pending_head, false)) return false;
      pending_head.clear();
    }
    if (!send_all(fd, body.substr(pos, end - pos), true)) return false;
    pos = end;
    if (response.trickle_bytes > 0 && pos < body.size() && !pause(response.trickle_interval)) return false;
  }
  return !closing;
}

bool LoopbackHttpServer::send_all(int fd, std::string_view bytes, bool body) {
  // Counted before each send, so a client that has read everything never
  // sees a count still short of what it received.
  while (!bytes.empty()) {
    if (body) bytes_served_ += bytes.size();
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would end
    // the test process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    const std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    // Takes back what was not sent: of 100 bytes with 60 accepted, 40 are subtracted here and
    // added again on the next round.
    if (body) bytes_served_ -= bytes.size() - sent;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(sent);
  }
  return true;
}

bool LoopbackHttpServer::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // The wait releases mutex_ and tests the flag before sleeping, so a pause begun after stop()
  // returns at once.
  return !stopping_cv_.wait_for(lock, duration, [this] { return stopping_; });
}

}  // namespace tesk::test
