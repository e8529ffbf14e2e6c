/*
 * Covers both directions between HTTP and commands. reply_to_http maps a Reply to status, content
 * type and body. call_from_http turns a path, body and headers into a named call whose payload is
 * either a JSON record or raw bytes, chosen by content type, or into a ready HTTP answer when it
 * refuses. call_over_limit does the same for a body that was too large to read.
 */
#include "core/reply_http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tesk::core {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(ReplyHttpTest, EachReplyKindHasItsStatusAndType) {
  EXPECT_EQ(reply_to_http(Reply::value(nlohmann::json{{"a", 1}})), (HttpAnswer{200, "application/json", R"({"a":1})"}));
  // A null value is still a success: its body is the JSON text null, not an empty string.
  EXPECT_EQ(reply_to_http(Reply::value(nullptr)), (HttpAnswer{200, "application/json", "null"}));
  EXPECT_EQ(reply_to_http(Reply::error(error_text("open.failed", "no handler"))),
            (HttpAnswer{400, "application/json", R"({"code":"open.failed","detail":"no handler"})"}));
  EXPECT_EQ(reply_to_http(Reply::text("Command nosuch not found")),
            (HttpAnswer{400, "text/plain; charset=utf-8", "Command nosuch not found"}));
}

TEST(CallFromHttpTest, JsonBodiesBecomeTheArgumentRecord) {
  struct Case {
    const char* label;
    Headers headers;
    std::string body;
    nlohmann::json expected;
  };
  // The media type is compared without regard to case or parameters. An empty body becomes an
  // empty object, even with no content type, so commands without arguments need no body.
  const Case cases[] = {
      {"json", {{"Content-Type", "application/json"}}, R"({"url":"https://a.test/"})", {{"url", "https://a.test/"}}},
      {"parameters and case", {{"content-type", "Application/JSON ; charset=UTF-8"}}, "[1,2]", {1, 2}},
      {"empty json", {{"Content-Type", "application/json"}}, "", nlohmann::json::object()},
      {"empty without type", {}, "", nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    const auto call = call_from_http("/_cmd/open_url", c.body, c.headers);
    // The assertion must stop the test here, because the lines below dereference the call.
    ASSERT_TRUE(call) << c.label << ": " << call.error().body;
    EXPECT_EQ(call->name, "open_url") << c.label;
    const auto* payload = std::get_if<nlohmann::json>(&call->payload);
    ASSERT_NE(payload, nullptr) << c.label;
    EXPECT_EQ(*payload, c.expected) << c.label;
  }
}

TEST(CallFromHttpTest, OtherBodiesPassAsRawBytesWithTheirHeaders) {
  // The length is given because the data holds a NUL byte; without it the string would end after
  // four bytes instead of seven.
  const std::string bytes("PK\x03\x04\0\xff{", 7);
  struct Case {
    const char* label;
    Headers headers;
    std::string body;
  };
  const Case cases[] = {
      {"octet stream", {{"Content-Type", "application/octet-stream"}, {"X-Name", "Pack.zip"}}, bytes},
      {"no type", {{"X-Name", "Pack.zip"}}, bytes},
      // A pack of zero bytes is still a pack, not an empty record.
      {"empty octet stream", {{"Content-Type", "application/octet-stream"}, {"X-Name", "Pack.zip"}}, ""},
      // Not JSON by its type, even though it would parse.
      {"text", {{"Content-Type", "text/plain;charset=UTF-8"}, {"X-Name", "Pack.zip"}}, "{}"},
  };
  for (const auto& c : cases) {
    const auto call = call_from_http("/_cmd/install_pack", c.body, c.headers);
    ASSERT_TRUE(call) << c.label;
    const auto* raw = std::get_if<RawBody>(&call->payload);
    ASSERT_NE(raw, nullptr) << c.label;
    EXPECT_EQ(raw->bytes, c.body) << c.label;
    EXPECT_EQ(call->header("x-name"), "Pack.zip") << c.label;
    // all_of is true for an empty range, so the check below would prove nothing if the headers had
    // been lost.
    ASSERT_FALSE(call->headers.empty());
    EXPECT_TRUE(std::ranges::all_of(call->headers,
                                    [](const auto& header) {
                                      return std::ranges::none_of(header.first,
                                                                  [](char ch) { return ch >= 'A' && ch <= 'Z'; });
                                    }))
        << c.label << ": header names are lower case";
  }
}

// A body over the transport's limit is not read: raw bytes reach the command
// marked as such, so it answers with its own error; a record cannot.
TEST(CallFromHttpTest, BodiesOverTheLimitReachTheCommandUnread) {
  const auto raw = call_over_limit("/_cmd/install_pack", {{"Content-Type", "application/zip"}, {"X-Name", "P.zip"}});
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->name, "install_pack");
  EXPECT_EQ(raw->header("x-name"), "P.zip");
  const auto* body = std::get_if<RawBody>(&raw->payload);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->over_limit);
  EXPECT_EQ(body->bytes, "");
  // With no content type the call counts as raw here, although an empty body without a type
  // becomes a record in call_from_http.
  EXPECT_TRUE(std::get<RawBody>(call_over_limit("/_cmd/install_pack", {})->payload).over_limit);

  // A record needs its body parsed, so an oversized one is refused with 413 before any command
  // sees it.
  const auto record = call_over_limit("/_cmd/save_config", {{"Content-Type", "application/json"}});
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().status, 413);
  // The path is judged before the size: a foreign one gets 404 rather than 413.
  EXPECT_EQ(call_over_limit("/index.html", {}).error().status, 404);
}

TEST(CallFromHttpTest, BrokenJsonAndForeignPathsAreAnsweredAtOnce) {
  // The JSON is cut off after the colon. The answer joins a fixed prefix to the parser's own
  // message, so only a fragment of the latter is checked.
  const auto broken = call_from_http("/_cmd/save_config", "{\"config\":", {{"content-type", "application/json"}});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().status, 400);
  EXPECT_EQ(broken.error().content_type, "text/plain; charset=utf-8");
  EXPECT_TRUE(broken.error().body.starts_with("invalid JSON body: ")) << broken.error().body;
  EXPECT_NE(broken.error().body.find("parse error"), std::string::npos) << broken.error().body;

  // Refused before anything copies it (arguments are copied recursively).
  const std::string deep = R"({"config":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  // The brackets balance, so depth alone causes the refusal: 100,000 arrays inside one object
  // against a limit of 512.
  const auto too_deep = call_from_http("/_cmd/save_config", deep, {{"content-type", "application/json"}});
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().status, 400);
  EXPECT_EQ(too_deep.error().body, "invalid JSON body: JSON nested deeper than 512 levels");

  // An empty body without a type would pass as an empty record, so the 404 can come only from the
  // path.
  const auto elsewhere = call_from_http("/index.html", "", {});
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().status, 404);
}

}  // namespace
}  // namespace tesk::core
