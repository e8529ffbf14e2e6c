// The one mapping from a failed answer of the maker's services to a message key.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "community/community_error.h"

namespace tesk::community {
namespace {

// Runs one table of status and body pairs through community_error and compares the key and the
// optional detail of each answer. A row names itself, so a mismatch tells which answer went wrong
// while the loop goes on with the rest. The helper builds texts long enough to reach the limit on
// a message. Nothing is shared between rows, so their order is free.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct ErrorCase {
  const char* name;
  std::uint16_t status;
  std::string body;
  std::string code;
  // No value means the key stands alone, which is not the same as an empty text: the comparison
  // tells the two apart.
  std::optional<std::string> detail;
};

TEST(CommunityError, MapsEveryAnswerToOneKey) {
  const std::string long_message(300, 'm');
  // The rows fix which input wins. Status 429 and 401 beat a BANNED code, yet BANNED beats 404,
  // and 404 with an unlisted code such as GONE ends as community.failed. A wait that is missing,
  // negative, fractional or text becomes 60, while 0 is kept. The limit counts characters: 150
  // one-byte and 60 two-byte letters are 210 characters, so 50 of the latter stay; a cut at 200
  // bytes would leave 25.
  const ErrorCase cases[] = {
      {"429 beats the code", 429, R"({"code":"BANNED","retryAfter":5})", "community.rateLimited", "5"},
      {"rate-limit code on 400", 400, R"({"code":"RATE_LIMIT"})", "community.rateLimited", "60"},
      {"RATE_LIMITED code", 403, R"({"code":"RATE_LIMITED","retryAfter":0})", "community.rateLimited", "0"},
      {"negative retryAfter", 429, R"({"retryAfter":-3})", "community.rateLimited", "60"},
      {"fractional retryAfter", 429, R"({"retryAfter":2.5})", "community.rateLimited", "60"},
      {"text retryAfter", 429, R"({"retryAfter":"30"})", "community.rateLimited", "60"},
      {"401", 401, R"({"code":"BANNED"})", "community.loginExpired", std::nullopt},
      {"404 empty", 404, "", "community.unsupported", std::nullopt},
      {"404 NOT_FOUND", 404, R"({"code":"NOT_FOUND","message":"x"})", "community.unsupported", std::nullopt},
      {"404 BANNED", 404, R"({"code":"BANNED"})", "community.banned", std::nullopt},
      {"404 GONE", 404, R"({"code":"GONE"})", "community.failed", "HTTP 404 GONE"},
      {"EMAIL_REQUIRED", 403, R"({"code":"EMAIL_REQUIRED"})", "community.emailRequired", std::nullopt},
      {"FAVORITES_LIMIT", 409, R"({"code":"FAVORITES_LIMIT"})", "community.favoritesLimit", std::nullopt},
      {"BINDING_CHANGED", 409, R"({"code":"BINDING_CHANGED"})", "community.bindingChanged", std::nullopt},
      {"INVALID_PASSWORD", 400, R"({"code":"INVALID_PASSWORD"})", "community.wrongPassword", std::nullopt},
      {"MINECRAFT_REQUIRED", 403, R"({"code":"MINECRAFT_REQUIRED"})", "community.notLinked", std::nullopt},
      {"codes are case-sensitive", 403, R"({"code":"banned"})", "community.failed", "HTTP 403 banned"},
      {"message as detail", 403, R"({"code":"ODD","message":"Nope"})", "community.failed", "Nope"},
      {"message cut to 200", 403, R"({"message":")" + long_message + R"("})", "community.failed",
       std::string(200, 'm')},
      {"message cut by characters", 403, R"({"message":")" + repeat("a", 150) + repeat("\u00e9", 60) + R"("})",
       "community.failed", repeat("a", 150) + repeat("\xc3\xa9", 50)},
      {"500 not JSON", 500, "<html>", "community.failed", "HTTP 500 "},
      {"wrong types count as missing", 500, R"({"code":7,"message":["x"],"retryAfter":{}})", "community.failed",
       "HTTP 500 "},
      {"an array body", 502, R"(["BANNED"])", "community.failed", "HTTP 502 "},
  };
  for (const auto& c : cases) {
    const core::CommandError error = community_error(c.status, c.body);
    EXPECT_EQ(error.code, c.code) << c.name;
    EXPECT_EQ(error.detail, c.detail) << c.name;
  }
}

}  // namespace
}  // namespace tesk::community
