#include "core/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "core/ascii.h"
#include "core/url_policy.h"

namespace tesk::core {
namespace {

using Clock = std::chrono::steady_clock;

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::ranges::any_of(headers, [&](const HttpHeader& h) { return equals_ignoring_ascii_case(h.name, name); });
}

void erase_headers(std::vector<HttpHeader>& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const HttpHeader& h) {
    return std::ranges::any_of(names, [&](std::string_view name) { return equals_ignoring_ascii_case(h.name, name); });
  });
}

void ensure_curl_global_init() {
  // curl_global_init is not thread-safe on every build; a function-local static
  // runs it exactly once. No matching cleanup: requests may still run at exit.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

void set_user_agent(CURL* handle) {
  // curl copies option strings, so the temporary is enough.
  curl_easy_setopt(handle, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
}

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Header names and values go on the wire as they are, so refuse anything that
// would split a header line.
bool is_valid_header(const HttpHeader& header) {
  const auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  return !header.name.empty() && std::ranges::none_of(header.name, bad) && header.name.find(':') == std::string::npos &&
         header.name.find(';') == std::string::npos && std::ranges::none_of(header.value, bad);
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// An easy handle and the multi handle that runs it. They are lent out together
// because the multi handle keeps the live connections.
struct Transfer {
  EasyHandle easy;
  MultiHandle multi;
};

// The longest a transfer waits on its sockets before looking at the caller's
// stop request again; curl's own loop may sleep far longer while a body stalls.
constexpr int kStopPollMs = 20;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// What one request/answer exchange (one hop of a redirect chain) collects.
struct Hop {
  const HttpClientOptions* options = nullptr;
  const HttpStreamHandler* handler = nullptr;
  std::string url;

  long status = 0;
  std::vector<HttpHeader> headers;
  bool head_complete = false;
  bool redirect = false;  // a redirect we follow: its body is dropped
  bool body_started = false;
  bool head_delivered = false;

  enum class Abort { None, Cancelled, TimedOut } abort = Abort::None;
  bool request_started = false;
  Clock::time_point last_activity = Clock::now();
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;

  [[nodiscard]] HttpResponseHead head() const { return {status, headers, url}; }

  [[nodiscard]] std::optional<std::string_view> location() const {
    for (const auto& h : headers) {
      if (equals_ignoring_ascii_case(h.name, "location")) return h.value;
    }
    return std::nullopt;
  }

  // False when the caller declined the answer.
  bool deliver_head() {
    head_delivered = true;
    if (handler->on_head && !handler->on_head(head())) {
      abort = Abort::Cancelled;
      return false;
    }
    return true;
  }
};

void on_head_line(Hop& hop, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim 1xx answer came before, or this is the first.
    if (hop.body_started) return;
    hop.headers.clear();
    hop.head_complete = false;
    hop.status = 0;
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      for (std::size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        hop.status = hop.status * 10 + (line[i] - '0');
      }
    }
    return;
  }
  if (hop.head_complete) return;  // trailers
  if (line.empty()) {
    if (hop.status >= 200) {
      hop.head_complete = true;
      hop.redirect = hop.options->follow_redirects && is_redirect_status(hop.status) && hop.location();
    }
    return;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !hop.headers.empty()) {
    // An obsolete folded continuation of the previous header.
    const auto rest = line.find_first_not_of(" \t");
    hop.headers.back().value += ' ';
    hop.headers.back().value += line.substr(rest);
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  hop.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
}

size_t header_callback(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  hop.last_activity = Clock::now();
  on_head_line(hop, std::string_view(data, size * count));
  return size * count;
}

size_t write_callback(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const size_t length = size * count;
  hop.last_activity = Clock::now();
  hop.body_started = true;
  if (hop.redirect) return length;
  if (!hop.head_delivered && !hop.deliver_head()) return 0;
  if (hop.handler->on_data && !hop.handler->on_data(std::string_view(data, length))) {
    hop.abort = Hop::Abort::Cancelled;
    return 0;
  }
  return length;
}

int prereq_callback(void* user, char*, char*, int, int) {
  // The connection is up: from here on the read timeout applies.
  auto& hop = *static_cast<Hop*>(user);
  hop.request_started = true;
  hop.last_activity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

int progress_callback(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& hop = *static_cast<Hop*>(user);
  if (hop.handler->should_stop && hop.handler->should_stop()) {
    hop.abort = Hop::Abort::Cancelled;
    return 1;
  }
  const auto now = Clock::now();
  if (down != hop.last_down || up != hop.last_up) {
    hop.last_down = down;
    hop.last_up = up;
    hop.last_activity = now;
  }
  if (hop.request_started && now - hop.last_activity > hop.options->read_timeout) {
    hop.abort = Hop::Abort::TimedOut;
    return 1;
  }
  return 0;
}

HttpErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::Timeout;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_WRITE_ERROR:
      return HttpErrorKind::Body;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpErrorKind::Redirect;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpErrorKind::Cancelled;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
      return HttpErrorKind::Request;
    default:
      // Resolving, connecting, TLS, proxies and sending all fail the connection.
      return HttpErrorKind::Connect;
  }
}

HttpError transfer_error(CURLcode code, const char* error_buffer, const Hop& hop) {
  if (hop.abort == Hop::Abort::Cancelled) return {HttpErrorKind::Cancelled, "cancelled by the caller", hop.url};
  if (hop.abort == Hop::Abort::TimedOut) {
    return {HttpErrorKind::Timeout, "no data received for " + std::to_string(hop.options->read_timeout.count()) + " ms",
            hop.url};
  }
  std::string message = curl_easy_strerror(code);
  if (error_buffer[0] != '\0') {
    message += " (";
    message += error_buffer;
    message += ")";
  }
  return {kind_of(code), std::move(message), hop.url};
}

// curl_easy_perform on the transfer's own multi handle, waking at least every
// kStopPollMs so that a stop request is seen while the body stalls.
CURLcode perform(const Transfer& transfer, Hop& hop) {
  CURL* easy = transfer.easy.get();
  CURLM* multi = transfer.multi.get();
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  bool finished = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    if (hop.handler->should_stop && hop.handler->should_stop()) {
      hop.abort = Hop::Abort::Cancelled;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, kStopPollMs, nullptr) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

// Scheme, host and port, to tell whether a redirect leaves the server.
std::string origin_of(const std::string& url) {
  CURLU* handle = curl_url();
  std::string origin;
  if (handle != nullptr && curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    for (const auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
      char* out = nullptr;
      if (curl_url_get(handle, part, &out, CURLU_DEFAULT_PORT) == CURLUE_OK && out != nullptr) {
        origin += out;
        curl_free(out);
      }
      origin += '/';
    }
  }
  curl_url_cleanup(handle);
  return origin;
}

// The method, headers and body of the next hop.
struct Outgoing {
  std::string method;
  std::vector<HttpHeader> headers;
  std::string_view body;
};

}  // namespace

std::optional<std::string_view> HttpResponseHead::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equals_ignoring_ascii_case(h.name, name)) return h.value;
  }
  return std::nullopt;
}

struct HttpClient::Impl {
  static constexpr std::size_t kMaxIdleHandles = 8;

  HttpClientOptions options;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  std::mutex pool_mutex;
  // curl does not support a connection cache shared by threads running at
  // once, so live connections stay with their transfer (its multi handle) and
  // transfers are lent out one request at a time; DNS and TLS sessions are
  // shared safely.
  std::vector<Transfer> idle;

  explicit Impl(HttpClientOptions o) : options(o) {
    ensure_curl_global_init();
    share = curl_share_init();
    if (share != nullptr) {
      curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
      curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
      curl_share_setopt(share, CURLSHOPT_USERDATA, this);
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  }

  ~Impl() {
    idle.clear();  // handles must let go of the share before it goes
    if (share != nullptr) curl_share_cleanup(share);
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->share_locks.at(static_cast<std::size_t>(data)).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->share_locks.at(static_cast<std::size_t>(data)).unlock();
  }

  Transfer acquire() {
    {
      const std::scoped_lock guard(pool_mutex);
      if (!idle.empty()) {
        Transfer handle = std::move(idle.back());
        idle.pop_back();
        return handle;
      }
    }
    return Transfer{EasyHandle(curl_easy_init()), MultiHandle(curl_multi_init())};
  }

  void release(Transfer handle) {
    // Reset drops options and callbacks into finished requests but keeps the
    // handle's live connections, which is the point of lending it again.
    curl_easy_reset(handle.easy.get());
    const std::scoped_lock guard(pool_mutex);
    if (idle.size() < kMaxIdleHandles) idle.push_back(std::move(handle));
  }

  std::expected<void, HttpError> run_hop(const Transfer& transfer, Hop& hop, const Outgoing& out) const;
  std::expected<HttpResponseHead, HttpError> run(const HttpRequest& request, const HttpStreamHandler& handler);
};

std::expected<void, HttpError> HttpClient::Impl::run_hop(const Transfer& transfer, Hop& hop,
                                                         const Outgoing& out) const {
  CURL* handle = transfer.easy.get();
  Slist headers;
  const auto append = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)headers.release();
    headers.reset(grown);
    return true;
  };
  for (const auto& header : out.headers) {
    // "Name;" is curl's way of sending a header with an empty value.
    if (!append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value)) {
      return std::unexpected(HttpError{HttpErrorKind::Request, "out of memory", hop.url});
    }
  }
  // Send only what the caller asked for: no waiting on "100 Continue" and no
  // form content type made up by curl.
  if (!has_header(out.headers, "expect") && !append("Expect:")) {
    return std::unexpected(HttpError{HttpErrorKind::Request, "out of memory", hop.url});
  }
  if (!has_header(out.headers, "content-type") && !append("Content-Type:")) {
    return std::unexpected(HttpError{HttpErrorKind::Request, "out of memory", hop.url});
  }

  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_reset(handle);
  curl_easy_setopt(handle, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  if (options.total_timeout)
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout->count()));
  if (!options.use_proxies) curl_easy_setopt(handle, CURLOPT_PROXY, "");
  Slist connect_to;
  if (options.pinned_peer) {
    const auto& pin = *options.pinned_peer;
    const bool v6 = pin.address.find(':') != std::string::npos;
    const std::string rule = pin.host + ":" + std::to_string(pin.port) + ":" +
                             (v6 ? "[" + pin.address + "]" : pin.address) + ":" + std::to_string(pin.port);
    connect_to.reset(curl_slist_append(nullptr, rule.c_str()));
    if (!connect_to) return std::unexpected(HttpError{HttpErrorKind::Request, "out of memory", hop.url});
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to.get());
  }
  if (share != nullptr) curl_easy_setopt(handle, CURLOPT_SHARE, share);
  set_user_agent(handle);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

  if (out.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (out.body.empty() && out.method != "POST" && out.method != "PUT" && out.method != "PATCH") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    if (out.method != "GET") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, out.method.c_str());
  } else {
    // POST mechanics carry the body (and "Content-Length: 0" for none) for any method.
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(out.body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, out.body.data());
    if (out.method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, out.method.c_str());
  }

  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &header_callback);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &write_callback);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &prereq_callback);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, &hop);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progress_callback);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = perform(transfer, hop);
  // Nothing of this hop may point into this frame once it returns.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(handle, CURLOPT_CONNECT_TO, nullptr);
  if (code != CURLE_OK) return std::unexpected(transfer_error(code, error_buffer, hop));

  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status != 0) hop.status = status;
  return {};
}

std::expected<HttpResponseHead, HttpError> HttpClient::Impl::run(const HttpRequest& request,
                                                                 const HttpStreamHandler& handler) {
  auto first = check_url_allowed(request.url);
  if (!first) return std::unexpected(HttpError{HttpErrorKind::Request, std::move(first.error()), ""});
  for (const auto& header : request.headers) {
    if (!is_valid_header(header)) {
      // Never the value: headers carry the tokens.
      return std::unexpected(HttpError{HttpErrorKind::Request, "invalid header " + header.name, first->text});
    }
  }

  Transfer handle = acquire();
  if (!handle.easy || !handle.multi) {
    return std::unexpected(HttpError{HttpErrorKind::Request, "curl_easy_init failed", first->text});
  }
  struct ReleaseOnExit {
    Impl& impl;
    Transfer& handle;
    ~ReleaseOnExit() { impl.release(std::move(handle)); }
  } release_on_exit{*this, handle};

  std::vector<ParsedUrl> visited{std::move(*first)};
  Outgoing out{request.method, request.headers, request.body};
  for (;;) {
    Hop hop;
    hop.options = &options;
    hop.handler = &handler;
    hop.url = visited.back().text;
    if (auto done = run_hop(handle, hop, out); !done) return std::unexpected(std::move(done.error()));

    if (!hop.redirect) {
      if (!hop.head_delivered && !hop.deliver_head()) {
        return std::unexpected(HttpError{HttpErrorKind::Cancelled, "cancelled by the caller", hop.url});
      }
      return hop.head();
    }

    auto next = resolve_url(visited.back(), *hop.location());
    if (!next) return std::unexpected(HttpError{HttpErrorKind::Redirect, "invalid redirect location", hop.url});
    if (auto refusal = redirect_policy(visited, *next)) {
      return std::unexpected(HttpError{HttpErrorKind::Redirect, std::move(*refusal), hop.url});
    }

    // As browsers do: 303 turns anything but HEAD into a GET, 301 and 302 turn
    // a POST into one; 307 and 308 repeat the request as it was.
    const bool to_get = (hop.status == 303 && out.method != "HEAD") ||
                        ((hop.status == 301 || hop.status == 302) && out.method == "POST");
    if (to_get) {
      out.method = "GET";
      out.body = {};
      erase_headers(out.headers, {"content-type", "content-length", "content-encoding", "transfer-encoding"});
    }
    // Credentials were meant for the server that was asked, not wherever it points.
    if (origin_of(next->text) != origin_of(visited.back().text)) {
      erase_headers(out.headers, {"authorization", "cookie", "proxy-authorization"});
    }
    visited.push_back(std::move(*next));
  }
}

HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_unique<Impl>(options)) {}

HttpClient::~HttpClient() = default;

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request) const {
  HttpResponse response;
  HttpStreamHandler handler;
  handler.on_data = [&](std::string_view chunk) {
    response.body.append(chunk);
    return true;
  };
  auto head = stream(request, handler);
  if (!head) return std::unexpected(std::move(head.error()));
  response.head = std::move(*head);
  return response;
}

std::expected<HttpResponseHead, HttpError> HttpClient::stream(const HttpRequest& request,
                                                              const HttpStreamHandler& handler) const {
  return impl_->run(request, handler);
}

const HttpClientOptions& HttpClient::options() const { return impl_->options; }

const HttpClient& http_client() {
  // Created once under the static's guard and never destroyed, so threads still
  // finishing requests at exit never meet a dead client.
  static const HttpClient* const client = new HttpClient();
  return *client;
}

}  // namespace tesk::core
