#pragma once
// The shared HTTP client: one user agent, the connect and read timeouts, and
// redirects followed by hand so that every hop passes the URL policy.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "core/http_error.h"
#include "core/http_status.h"

namespace tesk::core {

inline constexpr std::string_view kUserAgent = build_settings::kUserAgent;

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
};

// Status line and headers of the final answer (after redirects).
struct HttpResponseHead {
  long status = 0;
  std::vector<HttpHeader> headers;
  std::string url;  // the URL that answered

  // First header of that name, compared without regard to case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
  [[nodiscard]] bool ok() const { return is_success_status(status); }
};

struct HttpResponse {
  HttpResponseHead head;
  std::string body;

  [[nodiscard]] bool ok() const { return head.ok(); }
};

// Every connection to host:port goes to address (an IP address) instead of
// what the name resolves to.
struct PinnedPeer {
  std::string host;  // lower case; an IPv6 literal in square brackets
  std::uint16_t port = 0;
  std::string address;  // IPv6 without brackets
};

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{8000};
  // The longest wait for an answer, and for each read of its body.
  std::chrono::milliseconds read_timeout{30000};
  bool follow_redirects = true;
  // The longest a whole request may take; none: no limit beyond the others.
  std::optional<std::chrono::milliseconds> total_timeout{};
  // False: no proxy at all, neither from the environment nor the system.
  bool use_proxies = true;
  std::optional<PinnedPeer> pinned_peer{};
};

// Callbacks of a streamed request. Returning false from on_head or on_data
// ends the request with a Cancelled error; should_stop is also polled while the
// body stalls.
struct HttpStreamHandler {
  std::function<bool(const HttpResponseHead&)> on_head;
  std::function<bool(std::string_view chunk)> on_data;
  std::function<bool()> should_stop;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and collects the whole answer. Any status is an answer;
  // only transport and policy failures are errors.
  [[nodiscard]] std::expected<HttpResponse, HttpError> send(const HttpRequest& request) const;
  // Sends the request and hands the final answer's head and body over as they arrive.
  [[nodiscard]] std::expected<HttpResponseHead, HttpError> stream(const HttpRequest& request,
                                                                  const HttpStreamHandler& handler) const;

  [[nodiscard]] const HttpClientOptions& options() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The process-wide client, created on first use.
[[nodiscard]] const HttpClient& http_client();

}  // namespace tesk::core
