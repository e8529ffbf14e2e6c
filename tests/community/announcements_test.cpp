// The announcement commands against the web-API fake: their URLs by
// language, the identifier checks and the picture types.

#include <gtest/gtest.h>

#include "community_fixture.h"
#include "core/text.h"

namespace tesk::community {
namespace {

// Runs the announcement commands through call() and checks both the reply and the request that
// reached the web-API fake web_. A test first places lists, items or pictures in the fake, then
// unwraps replies with value_of or error_of. The fake keeps a log of requests, so the tests look
// at its latest entry for a path, or at an empty log where nothing may be sent.
class Announcements : public CommunityFixture {};

TEST_F(Announcements, TheLanguageDecidesTheQuery) {
  web_.set_announcements(nlohmann::json::parse(R"({"total":1,"items":[{"popupVersion":2,"id":"a-1"}]})"));
  web_.set_announcement("a-1", nlohmann::json{{"title", "Hi"}, {"blocks", nlohmann::json::array()}});
  // Simplified Chinese adds no lang parameter, and an unknown language is treated the same way.
  // For the single item that leaves the query empty.
  const struct {
    const char* language;
    const char* list_query;
    const char* item_query;
  } cases[] = {
      {"zh_cn", "pageKey=launcher&page=0", ""},
      {"zh_tw", "pageKey=launcher&page=0&lang=zh-TW", "lang=zh-TW"},
      {"en_us", "pageKey=launcher&page=0&lang=en", "lang=en"},
      {"ja_jp", "pageKey=launcher&page=0&lang=ja", "lang=ja"},
      {"klingon", "pageKey=launcher&page=0", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_of(call("announcements", {{"language", c.language}})).dump(),
              R"({"items":[{"id":"a-1","popupVersion":2}],"total":1})");
    // back() picks the newest request, since the log keeps those of the earlier languages.
    EXPECT_EQ(web_.requests("/announcements/popups").back().query, c.list_query) << c.language;
    EXPECT_EQ(value_of(call("announcement", {{"id", "a-1"}, {"language", c.language}})).dump(),
              R"({"blocks":[],"title":"Hi"})");
    EXPECT_EQ(web_.requests("/announcements/a-1").back().query, c.item_query) << c.language;
  }
  web_.remove("/announcements/a-1");
  EXPECT_EQ(error_of(call("announcement", {{"id", "a-1"}, {"language", "en_us"}}))["code"], "community.unsupported");
}

TEST_F(Announcements, BadIdentifiersSendNothing) {
  // A slash, a dot, a percent sign, an underscore and an empty string are refused, while the
  // hyphen in a-1 is accepted elsewhere.
  for (const char* bad : {"a/b", "a.b", "a%2F", "", "a_b"}) {
    EXPECT_EQ(error_of(call("announcement", {{"id", bad}, {"language", "en_us"}})),
              (nlohmann::json{{"code", "community.failed"}, {"detail", nullptr}}))
        << bad;
    // Each identifier is tried with the other one valid, so neither check can hide behind the
    // other.
    EXPECT_EQ(error_of(call("announcement_image", {{"id", "a-1"}, {"image", bad}}))["code"], "community.failed") << bad;
    EXPECT_EQ(error_of(call("announcement_image", {{"id", bad}, {"image", "i-1"}}))["code"], "community.failed") << bad;
  }
  // Checked after the whole loop: every refusal came before a request was made.
  EXPECT_TRUE(web_.log().empty());
}

TEST_F(Announcements, PicturesBecomeDataUrlsByTheirContentType) {
  // Parameters after the semicolon and blanks around the type are dropped, but letter case counts,
  // so IMAGE/PNG is refused. An empty media means a refusal, as for SVG.
  const struct {
    std::string content_type;
    std::optional<std::string> media;
  } cases[] = {
      {"image/webp; q=1", "image/webp"},
      {" image/png ", "image/png"},
      {"image/jpeg", "image/jpeg"},
      {"image/gif", "image/gif"},
      {"image/svg+xml", std::nullopt},
      {"application/octet-stream", std::nullopt},
      {"", std::nullopt},
      {"IMAGE/PNG", std::nullopt},
  };
  // The length is given because the bytes contain a zero; without it the string would end after
  // four bytes.
  const std::string bytes("\x89PNG\0\xff", 6);
  for (const auto& c : cases) {
    web_.set_announcement_image("a-1", "i-1", bytes, c.content_type);
    const core::Reply reply = call("announcement_image", {{"id", "a-1"}, {"image", "i-1"}});
    if (c.media) {
      EXPECT_EQ(value_of(reply), "data:" + *c.media + ";base64," + core::base64_encode(bytes)) << c.content_type;
    } else {
      EXPECT_EQ(error_of(reply), (nlohmann::json{{"code", "community.unavailable"}, {"detail", "not a picture"}}))
          << c.content_type;
    }
  }
  EXPECT_EQ(web_.requests("/announcements/a-1/images/i-1").back().headers.at("accept"), "image/*");
  // For a failed status the detail carries only the number; the code in the body does not reach
  // the caller.
  web_.serve_bytes("/announcements/a-1/images/i-1", R"({"code":"BANNED"})", "application/json", 403);
  EXPECT_EQ(error_of(call("announcement_image", {{"id", "a-1"}, {"image", "i-1"}})),
            (nlohmann::json{{"code", "community.unavailable"}, {"detail", "HTTP 403"}}));
}

TEST_F(Announcements, APictureMayHaveSixMebibytes) {
  web_.set_announcement_image("a-1", "big", std::string(6291456, 'x'), "image/png");
  const auto reply = value_of(call("announcement_image", {{"id", "a-1"}, {"image", "big"}}));
  // 6,291,456 bytes divide evenly by 3, so base64 gives 8,388,608 characters without padding,
  // after the prefix.
  EXPECT_EQ(reply.get<std::string>().size(), std::string("data:image/png;base64,").size() + 6291456 / 3 * 4);
  // One byte more is refused, so the limit applies to the picture itself and not to its longer
  // base64 form.
  web_.set_announcement_image("a-1", "big", std::string(6291457, 'x'), "image/png");
  EXPECT_EQ(error_of(call("announcement_image", {{"id", "a-1"}, {"image", "big"}}))["detail"], "answer over its limit");
}

}  // namespace
}  // namespace tesk::community
