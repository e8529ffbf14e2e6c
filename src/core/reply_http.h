#pragma once
// Page commands over HTTP, both ways: the request a transport received for
// "/_cmd/<name>" as a dispatcher Call, and a Reply as the HTTP answer. The test
// carrier and the window's scheme handler share it so the page sees one protocol.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dispatcher.h"

namespace tesk::core {

inline constexpr std::string_view kCommandPathPrefix = "/_cmd/";

struct HttpAnswer {
  int status = 200;
  std::string content_type;
  std::string body;

  friend bool operator==(const HttpAnswer&, const HttpAnswer&) = default;
};

// Value -> 200 application/json; Error -> 400 application/json {"code","detail"};
// a plain rejection -> 400 text/plain.
[[nodiscard]] HttpAnswer reply_to_http(Reply reply);

// The call for a request to "/_cmd/<name>". An application/json body (an empty
// body without a Content-Type counts as {}) is the argument record; any other
// body is passed on as raw bytes. A body that does not parse, or a path
// outside "/_cmd/", is answered at once with the returned answer.
[[nodiscard]] std::expected<Call, HttpAnswer> call_from_http(std::string_view path, std::string body,
                                                             std::vector<std::pair<std::string, std::string>> headers);

// The same for a request whose body is larger than the transport reads and
// was left unread: raw bytes pass on as an empty body marked over the limit,
// so the command answers (install_pack with "pack.tooLarge"); an argument
// record cannot be passed on unread and is answered with 413.
[[nodiscard]] std::expected<Call, HttpAnswer> call_over_limit(std::string_view path,
                                                              std::vector<std::pair<std::string, std::string>> headers);

}  // namespace tesk::core
