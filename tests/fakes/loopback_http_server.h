#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests: routes answer with canned
// or computed responses that can serve ranges, break off, stall or trickle,
// and every request is recorded.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tesk::test {

struct FakeRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;
  std::string query;                           // without the "?"
  std::map<std::string, std::string> headers;  // names in lower case; repeats joined by ", "
  std::string body;

  // The header's value, by any spelling of its name.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct FakeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Answer "Range: bytes=N-", "bytes=N-M" and "bytes=-N" with 206 and a
  // Content-Range; a start at or past the end gets 416.
  bool ranges = false;
  // Announce the whole body's length but close the connection after this many body bytes.
  std::optional<std::size_t> cut_after;
  // Pause for stall_for after this many body bytes.
  std::optional<std::size_t> stall_after;
  std::chrono::milliseconds stall_for{0};
  // Send the head at once; when false it goes out with the first body bytes, so
  // stall_after = 0 stalls before any answer.
  bool headers_first = true;
  // Send the body in pieces of this size with a pause between them (0: all at once).
  std::size_t trickle_bytes = 0;
  std::chrono::milliseconds trickle_interval{0};
  // Close the connection after this answer.
  bool close = false;

  [[nodiscard]] static FakeResponse text(int status, std::string body);
  [[nodiscard]] static FakeResponse redirect(int status, std::string location);
  FakeResponse& header(std::string name, std::string value);
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();  // listening when constructed; fails the test otherwise
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the path.
  [[nodiscard]] std::string url(std::string_view path) const;

  // Exact match on method and path (the query is not matched); a later route
  // for the same pair replaces the earlier. HEAD falls back to the GET route
  // without the body. Anything unrouted gets 404.
  void route(std::string method, std::string path, FakeHandler handler);
  void route(std::string method, std::string path, FakeResponse response);

  [[nodiscard]] std::size_t request_count() const;
  [[nodiscard]] std::size_t request_count(std::string_view path) const;
  [[nodiscard]] std::size_t bytes_served() const { return bytes_served_.load(); }
  [[nodiscard]] std::vector<FakeRequest> requests() const;
  [[nodiscard]] std::size_t connections_accepted() const { return connections_accepted_.load(); }

  // Closes the listener and every connection, cuts stalls short and joins all
  // threads. Also done by the destructor; calling it twice is fine.
  void stop();

 private:
  struct Route {
    std::string method;
    std::string path;
    FakeHandler handler;
  };

  void accept_loop();
  void serve_connection(int fd);
  [[nodiscard]] FakeResponse answer(const FakeRequest& request);
  // False when the connection must be closed afterwards.
  bool send_response(int fd, const FakeRequest& request, FakeResponse response);
  bool send_all(int fd, std::string_view bytes, bool body);
  // False when the server stops during the pause.
  bool pause(std::chrono::milliseconds duration);

  int listen_fd_ = -1;
  int port_ = 0;
  std::thread accept_thread_;

  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::vector<Route> routes_;
  std::vector<FakeRequest> requests_;
  std::vector<int> open_fds_;
  std::list<std::thread> connection_threads_;

  std::atomic<std::size_t> bytes_served_{0};
  std::atomic<std::size_t> connections_accepted_{0};
};

}  // namespace tesk::test
