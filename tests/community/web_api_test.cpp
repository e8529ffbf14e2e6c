// The query texts, the identifier check, the web API's base and its limited
// GETs against the web-API fake.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "community/query.h"
#include "community/web_api.h"
#include "fakes/web_api/web_api_fake.h"
#include "support/temp_dir.h"

namespace tesk::community {
namespace {

using test::web::FakeHttpResponse;

// Works byte by byte with capital hex digits: a two-byte character gives two escapes, and a space
// gives %20, not a plus sign. The last row passes its length, as the text begins with a zero byte
// that would otherwise end it.
TEST(CommunityQuery, EncodesEveryByteButTheUnreservedOnes) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"red sky", "red%20sky"},
      {"a+b&c=d/e?f#g%", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25"},
      {"\xc3\xa9", "%C3%A9"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
}

// The search loses blanks at both ends, including the three-byte ideographic space, and is then
// cut to 128 characters. The page is capped at 100000, so 250000 becomes 100000.
TEST(CommunityQuery, TrimsCutsAndCapsTheListQuery) {
  std::string long_search;
  for (int i = 0; i < 129; ++i) long_search += "\xe7\x8c\xab";  // 129 three-byte characters
  // The cut must come before the encoding and count characters: 128 of them give 128 times nine
  // signs, with no escape left incomplete.
  std::string first_128;
  for (int i = 0; i < 128; ++i) first_128 += "%E7%8C%AB";
  const struct {
    std::string search;
    std::uint32_t page;
    std::string query;
  } cases[] = {
      {" red sky ", 250000, "?q=red%20sky&page=100000"},
      {"", 0, "?q=&page=0"},
      {"\t\xe3\x80\x80x\n", 100000, "?q=x&page=100000"},
      {std::string(200, 'a'), 7, "?q=" + std::string(128, 'a') + "&page=7"},
      {long_search, 1, "?q=" + first_128 + "&page=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(community_list_query(c.search, c.page), c.query) << c.search;
}

// An id has 1 to 64 ASCII letters, digits or hyphens. Slash, dot and percent sign are refused
// outright, not escaped, and every refusal gives the same error.
TEST(CommunityQuery, WebIdsAreShortPlainAscii) {
  const struct {
    std::string id;
    bool ok;
  } cases[] = {
      {"", false},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"abc-DEF-123", true},
      {"a_b", false},
      {"a/b", false},
      {"a.b", false},
      {"a%20", false},
      {"caf\xc3\xa9", false},
      {"a b", false},
  };
  for (const auto& c : cases) {
    const auto checked = check_web_id(c.id);
    EXPECT_EQ(checked.has_value(), c.ok) << c.id;
    if (!checked) {
      EXPECT_EQ(checked.error(), core::error_key("community.failed"));
    }
  }
}

// The match is exact, so EN_US finds nothing although en_us does. No value means that there is no
// language to name.
TEST(CommunityQuery, AnnouncementLanguages) {
  EXPECT_EQ(announcement_lang("zh_tw"), "zh-TW");
  EXPECT_EQ(announcement_lang("en_us"), "en");
  EXPECT_EQ(announcement_lang("ja_jp"), "ja");
  EXPECT_EQ(announcement_lang("zh_cn"), std::nullopt);
  EXPECT_EQ(announcement_lang("EN_US"), std::nullopt);
}

// Each block has its own variable, which is put back at the block's end, so the two cases don't
// mix.
TEST(WebApi, TheBaseComesFromTheEnvironmentWithoutTrailingSlashes) {
  {
    // Blanks around the address and both closing slashes go, but the path /api stays.
    test::ScopedEnv env("TESK_WEB_API_URL", "  http://127.0.0.1:9/api//  ");
    EXPECT_EQ(web_api_base(), "http://127.0.0.1:9/api");
  }
  {
    // Blanks alone don't count as an address, so the built-in base is used.
    test::ScopedEnv env("TESK_WEB_API_URL", "   ");
    EXPECT_TRUE(web_api_base().starts_with("https://"));
    EXPECT_TRUE(web_api_base().ends_with("/api/v1"));
  }
}

class WebGet : public ::testing::Test {
 protected:
  // GoogleTest builds the fixture anew for each test, so served paths and recorded requests don't
  // carry over.
  test::web::WebApiFake fake_;
};

// The limit is inclusive: 100 bytes pass under a limit of 100. Under 99 the call fails and hands
// back no shortened body.
TEST_F(WebGet, ReadsUpToTheLimitAndSendsAccept) {
  fake_.serve_bytes("/blob", std::string(100, 'b'), "image/png; charset=x");
  auto exact = web_get(fake_.url("/blob"), "image/*", 100);
  ASSERT_TRUE(exact.has_value()) << exact.error().code;
  EXPECT_EQ(*exact, (WebAnswer{200, "image/png; charset=x", std::string(100, 'b')}));
  EXPECT_EQ(fake_.requests("/blob").at(0).headers.at("accept"), "image/*");

  auto over = web_get(fake_.url("/blob"), "image/*", 99);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), core::error_text("community.unavailable", "answer over its limit"));
}

// An HTTP error status is still an answer for web_get; judging it is left to the caller. A type
// with a control byte reads the same as a missing one, as empty text.
TEST_F(WebGet, KeepsTheStatusAndDropsAContentTypeOfOddBytes) {
  FakeHttpResponse odd = FakeHttpResponse::bytes(503, "no", "text/plain\x01");
  fake_.serve("/odd", odd);
  auto answer = web_get(fake_.url("/odd"), "*/*", 10);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 503);
  EXPECT_EQ(answer->contentType, "");
  fake_.serve("/bare", FakeHttpResponse::empty(200));
  EXPECT_EQ(web_get(fake_.url("/bare"), "*/*", 10)->contentType, "");
}

// A refused address, an unreadable one and a dead server share one code, so only the detail tells
// them apart.
TEST_F(WebGet, RefusesWhatTheUrlPolicyRefusesAndReportsTransportFailures) {
  auto plain = web_get("http://example.com/x", "*/*", 10);
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error(), core::error_text("community.unavailable", "URL is not allowed: http://example.com/x"));
  auto broken = web_get("not a url", "*/*", 10);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), core::error_text("community.unavailable", "Invalid URL: not a url"));

  // The address is taken while the fake still runs, and after the stop nothing answers there.
  const std::string url = fake_.url("/gone");
  fake_.stop();
  auto down = web_get(url, "*/*", 10);
  ASSERT_FALSE(down.has_value());
  EXPECT_EQ(down.error().code, "community.unavailable");
  // The wording comes from the transport, so only its presence is checked.
  EXPECT_TRUE(down.error().detail.has_value());
}

// web_get_json does judge the status: 404 and 429 get codes of their own, and the 429 carries its
// wait as detail. With status 200 the body must be one JSON object and nothing after it.
TEST_F(WebGet, JsonAnswersMustBeObjects) {
  const struct {
    const char* name;
    int status;
    std::string body;
    std::string code;
    std::optional<std::string> detail;
  } cases[] = {
      {"array", 200, "[]", "community.unavailable", "unreadable answer"},
      {"null", 200, "null", "community.unavailable", "unreadable answer"},
      {"not JSON", 200, "{", "community.unavailable", "unreadable answer"},
      {"trailing text", 200, "{} x", "community.unavailable", "unreadable answer"},
      {"404 without code", 404, "", "community.unsupported", std::nullopt},
      {"429", 429, R"({"retryAfter":9})", "community.rateLimited", "9"},
  };
  for (const auto& c : cases) {
    fake_.serve_bytes("/doc", c.body, "application/json", c.status);
    auto read = web_get_json(fake_.url("/doc"));
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error().code, c.code) << c.name;
    EXPECT_EQ(read.error().detail, c.detail) << c.name;
  }
  // The content type is not consulted: an object sent as text/html is read all the same.
  fake_.serve_bytes("/doc", R"({"b":1,"a":[2]})", "text/html");
  auto object = web_get_json(fake_.url("/doc"));
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->dump(), R"({"a":[2],"b":1})");
  EXPECT_EQ(fake_.requests("/doc").back().headers.at("accept"), "application/json");
}

TEST_F(WebGet, AJsonAnswerOverTwoMebibytesIsRefused) {
  // The padding alone fills the limit and the text around it adds 10 bytes. The body is valid
  // JSON, so its size is the only ground for refusing it.
  std::string body = R"({"pad":")" + std::string(kWebJsonLimit, 'p') + R"("})";
  fake_.serve_bytes("/big", body, "application/json");
  auto read = web_get_json(fake_.url("/big"));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), core::error_text("community.unavailable", "answer over its limit"));
}

}  // namespace
}  // namespace tesk::community
