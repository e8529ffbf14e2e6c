// The library's query text, the favourite id checks and the service answers
// passed through to the page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_fixture.h"

namespace tesk::community {
namespace {

using nlohmann::json;

// Sends configuration commands through the dispatcher and checks both ends: the reply the page
// gets and the request the fakes recorded. Library calls are read back from the web API fake,
// favourites and backups from the online fake's log. Both records grow during a test, so a check
// takes the newest matching entry or compares counts. Where a command must be refused, the test
// also shows that no request went out.
class ConfigCommands : public ConfigFixture {
 protected:
  // Takes the newest request, so a call must have reached /configs before this is used; back() on
  // an empty list is undefined.
  std::string sent_query() { return web_.requests("/configs").back().query; }
};

TEST_F(ConfigCommands, LibraryQueryTable) {
  std::string chinese;
  std::string encoded;
  // 200 characters go in and 128 come out, each as three escaped UTF-8 bytes, so the limit counts
  // characters and is applied before escaping.
  for (int i = 0; i < 200; ++i) chinese += "中";
  for (int i = 0; i < 128; ++i) encoded += "%E4%B8%AD";
  struct Case {
    std::string q;
    std::uint64_t page;
    std::string tag, version, sort, query;
  };
  // Outer spaces go from the text, tag and version, while inner ones become %20. The sort is
  // matched exactly: "Week" and " week" both fall back to newest. Page 4294967295 still fits 32
  // bits, so it is accepted and lowered to 100000 instead of refused.
  const std::vector<Case> cases = {
      {"  a b  ", 0, "", "", "week", "q=a%20b&page=0&tag=&version=&sort=week"},
      {"x", 3, " bed wars ", " 8.0 ", "Week", "q=x&page=3&tag=bed%20wars&version=8.0&sort=newest"},
      {"", 0, "", "", " week", "q=&page=0&tag=&version=&sort=newest"},
      {"", 0, "", "", "hot", "q=&page=0&tag=&version=&sort=newest"},
      {"", 0, "", "", "likes", "q=&page=0&tag=&version=&sort=likes"},
      {"", 0, "", "", "favorites", "q=&page=0&tag=&version=&sort=favorites"},
      {"", 0, "", "", "newest", "q=&page=0&tag=&version=&sort=newest"},
      {"", 4294967295, "", "", "week", "q=&page=100000&tag=&version=&sort=week"},
      {"a+b&c=d", 1, "", "", "week", "q=a%2Bb%26c%3Dd&page=1&tag=&version=&sort=week"},
      {chinese, 0, "", "", "week", "q=" + encoded + "&page=0&tag=&version=&sort=week"},
  };
  for (const auto& c : cases) {
    const auto reply = call("config_library",
                            {{"q", c.q}, {"page", c.page}, {"tag", c.tag}, {"version", c.version}, {"sort", c.sort}});
    EXPECT_EQ(reply.kind, core::Reply::Kind::Value) << reply.body;
    EXPECT_EQ(sent_query(), c.query) << c.q << " " << c.sort;
  }
  // A page outside 32 bits, or below 0, is refused before anything is sent.
  const auto before = web_.hits("/configs");
  // 4294967296 is one more than the largest 32-bit value, the neighbour of the page the table
  // above accepts.
  for (const json& page : {json(4294967296ULL), json(-1)}) {
    const auto reply = call("config_library", {{"q", ""}, {"page", page}, {"tag", ""}, {"version", ""}, {"sort", ""}});
    EXPECT_EQ(reply.kind, core::Reply::Kind::Text) << reply.body;
  }
  EXPECT_EQ(web_.hits("/configs"), before);
}

// Sorting reaches every level, including objects inside arrays: {"y":2,"x":1} comes back as
// {"x":1,"y":2}.
TEST_F(ConfigCommands, AnswersPassThroughWithTheirKeysSorted) {
  web_.script({.path = "/configs/options",
               .status = 200,
               .body = R"({"zeta":{"b":1,"a":[{"y":2,"x":1}]},"tags":["uhc"],"new":true})"});
  const auto reply = call("config_options");
  ASSERT_EQ(reply.kind, core::Reply::Kind::Value) << reply.body;
  EXPECT_EQ(reply.body, R"({"new":true,"tags":["uhc"],"zeta":{"a":[{"x":1,"y":2}],"b":1}})");
  // Both bodies are valid JSON with status 200, but neither is an object, and that alone makes the
  // answer unreadable.
  for (const char* body : {"[1,2]", "7"}) {
    web_.script({.path = "/configs/options", .status = 200, .body = body});
    EXPECT_EQ(error_of(call("config_options")),
              json({{"code", "community.unavailable"}, {"detail", "unreadable answer"}}))
        << body;
  }
}

TEST_F(ConfigCommands, FavouriteIdTable) {
  const std::string lower = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  struct Case {
    std::string id;
    bool on;
    std::string method;  // empty: refused, nothing sent
  };
  const std::vector<Case> cases = {
      {lower, true, "PUT"},    {upper, false, "DELETE"},
      {upper, true, "PUT"},    {"0f8fad5bd9cb469fa16570867728950e", true, ""},
      {lower + "0", true, ""}, {"../../v1/community/account", false, ""},
  };
  for (const auto& c : cases) {
    // The path carries the id in the caller's own letter case, so the upper-case rows are looked
    // up under an upper-case path.
    const auto path = "/v1/community/favorites/" + c.id;
    const auto reply = call("config_favorite", {{"id", c.id}, {"on", c.on}});
    if (c.method.empty()) {
      EXPECT_EQ(error_of(reply), error_key("community.failed")) << c.id;
      continue;
    }
    EXPECT_EQ(reply.kind, core::Reply::Kind::Value) << c.id << reply.body;
    std::vector<std::string> methods;
    for (const auto& event : online_.log())
      if (event.kind == "request" && event.path == path) methods.push_back(event.method);
    ASSERT_FALSE(methods.empty()) << c.id;
    // The upper-case id is used by two rows, so its log holds DELETE and then PUT; only the last
    // one belongs to the current row.
    EXPECT_EQ(methods.back(), c.method) << c.id;
  }
  EXPECT_EQ(online_requests("/v1/community/favorites/0f8fad5bd9cb469fa16570867728950e"), 0U);
}

TEST_F(ConfigCommands, RemovingAFavouriteNeedsNoCapabilityAddingDoes) {
  // Takes back what the fixture's SetUp granted, so the refusals below come from the missing
  // capability and not from the account or the id.
  online_.grant_capabilities({});
  const std::string id = uuid(1);
  EXPECT_EQ(error_of(call("config_favorite", {{"id", id}, {"on", true}}))["code"], "community.unsupported");
  EXPECT_EQ(online_requests("/v1/community/favorites/" + id), 0U);
  EXPECT_EQ(json_of(call("config_favorite", {{"id", id}, {"on", false}})), json({{"favorited", false}, {"id", id}}));
  // The backups need their capability too; the favourites list does not.
  EXPECT_EQ(error_of(call("config_backups", {{"q", ""}, {"page", 0}}))["code"], "community.unsupported");
  EXPECT_EQ(online_requests("/v1/community/backups"), 0U);
  cloud_->add_favorite({{"id", id}, {"title", "Kept"}, {"extra", {{"b", 1}, {"a", 2}}}}, "{}");
  const auto favourites = call("config_favorites", {{"q", " a b "}, {"page", 7}});
  ASSERT_EQ(favourites.kind, core::Reply::Kind::Value) << favourites.body;
  // Looks for the nested object alone, with its keys sorted, so that other fields of the answer
  // may change without breaking this check.
  EXPECT_NE(favourites.body.find(R"("extra":{"a":2,"b":1})"), std::string::npos) << favourites.body;
  // Each match overwrites the one before, which leaves the query of the latest list request. It is
  // trimmed and escaped like the library's.
  std::string query;
  for (const auto& event : online_.log())
    if (event.kind == "request" && event.path == "/v1/community/favorites") query = event.query;
  EXPECT_EQ(query, "q=a%20b&page=7");
}

}  // namespace
}  // namespace tesk::community
