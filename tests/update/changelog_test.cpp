// The changelog document read from a loopback launcher host.

#include <gtest/gtest.h>

#include "update/changelog.h"
#include "update_fixture.h"

namespace tesk::update {
namespace {

// Type 0 becomes "add" and 2 "remove"; the other kinds tried here, among them 2.0, a string, null
// and no type at all, become "fix". Items that are not objects, or whose text is blank, missing or
// not a string, are dropped without failing the document, so 16 items leave nine entries.
TEST(ChangelogTest, KeepsUsableEntriesInOrderAndReadsTheirKinds) {
  const auto entries = parse_changelog(R"({"changelogs": [
      {"type": 0, "text": "  Faster start\u3000"},
      {"type": 2, "text": "Old tray"},
      {"type": 1, "text": "one"}, {"type": 2.0, "text": "two point oh"}, {"type": -2, "text": "minus"},
      {"type": "add", "text": "string"}, {"text": "no type"}, {"type": null, "text": "null type"},
      {"type": 0, "text": "   "}, {"type": 0}, {"type": 0, "text": 5}, "text", 7, null, [],
      {"type": 0, "text": "last", "extra": true}], "other": 1})");
  ASSERT_TRUE(entries.has_value());
  const std::vector<ChangelogEntry> expected = {{"add", "Faster start"}, {"remove", "Old tray"}, {"fix", "one"},
                                                {"fix", "two point oh"}, {"fix", "minus"},       {"fix", "string"},
                                                {"fix", "no type"},      {"fix", "null type"},   {"add", "last"}};
  EXPECT_EQ(*entries, expected);
  EXPECT_EQ(serialize_changelog({{"add", "x"}}).dump(), R"([{"type":"add","text":"x"}])");

  // The brackets balance and a lone [] is merely skipped above, so only the depth can make this
  // one fail.
  const std::string too_deep = R"({"changelogs": [)" + std::string(600, '[') + std::string(600, ']') + "]}";
  for (const std::string& bad :
       {std::string(), std::string("[]"), std::string(R"({"changelogs": {}})"), std::string(R"({"other": []})"),
        std::string("{"), std::string(R"({"changelogs": []} x)"), too_deep})
    EXPECT_EQ(parse_changelog(bad), std::unexpected(core::error_key(kChangelogFailed))) << bad.substr(0, 40);
  // An empty list is a success, unlike the documents above that lack the array.
  EXPECT_EQ(parse_changelog(R"({"changelogs": []})"), std::vector<ChangelogEntry>{});
}

class ChangelogCommandTest : public UpdateFixture {};

TEST_F(ChangelogCommandTest, FetchesTheDocumentAsItIsAddressed) {
  host_.route("GET", "/changelog.json",
              FakeResponse::text(200, R"({"changelogs": [{"type": 0, "text": "New sheet"}]})"));
  set_changelog_url(host_.url("/changelog.json?lang=en"));
  EXPECT_EQ(value_of(call("changelog")).dump(), R"([{"type":"add","text":"New sheet"}])");
  // back() is the latest request, so both checks must come before the next call.
  EXPECT_EQ(host_.requests().back().target, "/changelog.json?lang=en");  // nothing appended
  EXPECT_EQ(host_.requests().back().header("Accept"), "application/json");

  // An empty body means no entries under 204, yet under 200 it is a failed parse, reported without
  // detail.
  host_.route("GET", "/changelog.json", FakeResponse::text(204, ""));
  EXPECT_EQ(value_of(call("changelog")), json::array());
  host_.route("GET", "/changelog.json", FakeResponse::text(200, ""));
  EXPECT_EQ(error_of(call("changelog")), (json{{"code", "changelog.failed"}, {"detail", nullptr}}));
  // A refused status puts its code in the detail, which sets it apart from an unreadable body.
  host_.route("GET", "/changelog.json", FakeResponse::text(500, ""));
  EXPECT_EQ(error_of(call("changelog")), (json{{"code", "changelog.failed"}, {"detail", "HTTP 500"}}));
  // Checked once after all four calls, so the two pauses are the total for the whole test.
  EXPECT_EQ(pauses().size(), 2U);
}

}  // namespace
}  // namespace tesk::update
