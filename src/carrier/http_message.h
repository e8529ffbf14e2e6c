#pragma once
// HTTP/1.1 as the carrier speaks it: requests read one after another from a
// kept-alive connection, and whole answers with a known length.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/loopback_socket.h"

namespace tesk::carrier {

struct Request {
  std::string method;
  std::string path;                                          // without the query
  std::string query;                                         // without the "?"
  std::vector<std::pair<std::string, std::string>> headers;  // names lower case, in order
  std::string body;
  bool keep_alive = true;
  // The body is larger than the carrier reads: it is not in `body`, and the
  // connection ends after the answer.
  bool body_over_limit = false;

  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  [[nodiscard]] static Response text(int status, std::string body);
};

// Why no request came: the peer closed (or the server shut the socket), or it
// sent something that is answered with this status and the connection closed.
struct ReadFailure {
  int status = 0;  // 0: the connection ended
  std::string reason;
};

// A request head read from the front of a connection's input: the request
// without its body, the bytes the head took (its blank line too) and the
// length of the body that follows.
struct RequestHead {
  Request request;
  std::size_t head_bytes = 0;
  std::size_t body_length = 0;
};

// The head at the front of the bytes; nothing while its end has not come yet.
// Lines may end with CRLF or a bare LF. A plain function of bytes, so that it
// can be fed anything.
[[nodiscard]] std::expected<std::optional<RequestHead>, ReadFailure> parse_request_head(std::string_view input);

class RequestReader {
 public:
  explicit RequestReader(platform::StreamSocket& socket) : socket_(socket) {}

  // The next request. A body announced with "Expect: 100-continue" is asked
  // for first, unless it is over the limit.
  [[nodiscard]] std::expected<Request, ReadFailure> next();

  // Reads and drops what is still coming of a body over the limit, so that
  // closing the connection does not reset it before the peer has read the answer.
  void drop_unread_body();

 private:
  [[nodiscard]] bool fill();  // false at the end of the stream
  platform::StreamSocket& socket_;
  std::string buffer_;
  std::size_t unread_body_ = 0;
};

// Status line, headers with Content-Length (and "Connection: close" when the
// connection ends after it), then the body unless the request was a HEAD.
[[nodiscard]] std::string format_response(const Response& response, bool keep_alive, bool with_body = true);
// The head of an answer whose body follows as it comes (an event stream).
[[nodiscard]] std::string format_stream_head(int status,
                                             const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace tesk::carrier
