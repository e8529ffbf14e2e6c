// community_status, community_activity and online_count through the dispatcher.

#include <gtest/gtest.h>

#include "community_fixture.h"
#include "core/core.h"

namespace tesk::community {
namespace {

using test::online::HttpScript;
using test::online::SessionScript;

class CommunityStatus : public CommunityFixture {
 protected:
  // Compared as text, so that key order and explicit nulls are checked along with the values.
  std::string status() { return value_of(call("community_status")).dump(); }
};

// The steps build on each other. With no account or only an offline one the mode is offline, even
// while a game runs, so the account is looked at before the busy flags. Only with a Microsoft
// account does launching give busy, and only when that is cleared do the session's own outcomes
// show.
TEST_F(CommunityStatus, ModesWithoutASession) {
  EXPECT_EQ(status(), R"({"mode":"offline","capabilities":[],"account":null})");
  add_account({"Alex", "0", "0", "0", accounts::AccountKind::Offline});
  core_->busy.lock()->running = true;
  EXPECT_EQ(status(), R"({"mode":"offline","capabilities":[],"account":null})");
  add_microsoft_account();
  core_->busy.lock()->running = false;
  core_->busy.lock()->launching = true;
  EXPECT_EQ(status(), R"({"mode":"busy","capabilities":[],"account":null})");
  core_->busy.lock()->launching = false;
  online_.script(SessionScript{.unlinked = true});
  EXPECT_EQ(status(), R"({"mode":"unlinked","capabilities":[],"account":null})");
  // A refused upgrade is unavailable, which is kept apart from an account that is simply not
  // linked.
  online_.script(SessionScript{.upgradeStatus = 503});
  EXPECT_EQ(status(), R"({"mode":"unavailable","capabilities":[],"account":null})");
}

// The server does hold an account record here. It still reads as null, because account_manage_v1
// is not among the capabilities, and the request count proves it was never asked for.
TEST_F(CommunityStatus, ALinkedSessionWithoutTheAccountCapabilityAsksNothingMore) {
  add_microsoft_account();
  community_->set_account(kSteveUuid, nlohmann::json{{"name", "steve"}});
  EXPECT_EQ(status(), R"({"mode":"linked","capabilities":["cape_library_v1"],"account":null})");
  EXPECT_EQ(online_requests("/v1/community/account"), 0U);
}

// The record is passed on with unknown keys intact; only the order changes, as keys are sorted at
// each level.
TEST_F(CommunityStatus, TheAccountRecordPassesThroughOrIsNull) {
  add_microsoft_account();
  online_.grant_capabilities({"account_manage_v1", "activity_v1"});
  community_->set_account(kSteveUuid, nlohmann::json::parse(R"({"zeta":1,"name":"steve","alpha":{"b":2,"a":1}})"));
  EXPECT_EQ(status(), R"({"mode":"linked","capabilities":["cape_library_v1","account_manage_v1","activity_v1"],)"
                      R"("account":{"alpha":{"a":1,"b":2},"name":"steve","zeta":1}})");
  // A failed status, an array, broken JSON and a 401 all leave account null and the command still
  // succeeds.
  for (const HttpScript& script : {HttpScript{.path = "/v1/community/account", .status = 500},
                                   HttpScript{.path = "/v1/community/account", .body = "[]"},
                                   HttpScript{.path = "/v1/community/account", .body = "not json"},
                                   HttpScript{.path = "/v1/community/account", .status = 401}}) {
    online_.script(script);
    EXPECT_EQ(value_of(call("community_status"))["account"], nullptr) << script.body.value_or("");
  }
  // A 401 on the account request is not retried on a new session.
  EXPECT_EQ(online_.count("handshake"), 1U);
}

// Unlike the account in community_status, a failed activity request is the command's own error.
TEST_F(CommunityStatus, ActivityPassesThroughAndErrorsAreMapped) {
  add_microsoft_account();
  online_.grant_capabilities({"activity_v1"});
  community_->set_activity(kSteveUuid, nlohmann::json::parse(R"({"total":3,"days":[1,2]})"));
  EXPECT_EQ(value_of(call("community_activity")).dump(), R"({"days":[1,2],"total":3})");
  community_->set_activity(kSteveUuid, std::nullopt);
  online_.script(HttpScript{.path = "/v1/community/activity", .status = 404});
  EXPECT_EQ(error_of(call("community_activity"))["code"], "community.unsupported");
  // The wait of 12 reaches the caller as the text "12" in detail.
  online_.script(
      HttpScript{.path = "/v1/community/activity", .status = 429, .retryAfter = 12, .body = R"({"retryAfter":12})"});
  EXPECT_EQ(error_of(call("community_activity")),
            (nlohmann::json{{"code", "community.rateLimited"}, {"detail", "12"}}));
}

// The answer must be an object whose count is a whole number from 0 up. A bare 1234 or the text
// "12" is refused, while extra keys do no harm.
TEST_F(CommunityStatus, TheOnlineCountNeedsACountOfPlayers) {
  const struct {
    std::string body;
    std::optional<std::uint64_t> count;
  } cases[] = {
      {R"({"count":1234})", 1234},
      {R"({"count":0,"x":[]})", 0},
      {R"({"count":-1})", std::nullopt},
      {R"({"count":12.5})", std::nullopt},
      {R"({"count":"12"})", std::nullopt},
      {"{}", std::nullopt},
      {"[1]", std::nullopt},
      {"1234", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& c : cases) {
    community_->set_online_body(c.body);
    const core::Reply reply = call("online_count");
    if (c.count) {
      EXPECT_EQ(value_of(reply), *c.count) << c.body;
    } else {
      EXPECT_EQ(error_of(reply), (nlohmann::json{{"code", "community.unavailable"}, {"detail", "unreadable count"}}))
          << c.body;
    }
  }
  // The detail names the HTTP status, not the server's own code.
  online_.script(HttpScript{.path = "/v1/stats/online", .status = 503, .code = "DOWN"});
  EXPECT_EQ(error_of(call("online_count"))["detail"], "HTTP 503");
  // The text around the padding is 20 bytes long, 18 before and 2 after, so this body is exactly
  // 4096 bytes and must be accepted. The one below is 4097 and must be refused, though it is valid
  // JSON.
  community_->set_online_body(R"({"count":1,"pad":")" + std::string(4096 - 20, 'p') + R"("})");
  EXPECT_EQ(value_of(call("online_count")), 1);
  community_->set_online_body(R"({"count":1,"pad":")" + std::string(4097 - 20, 'p') + R"("})");
  EXPECT_EQ(error_of(call("online_count"))["detail"], "answer over its limit");
}

}  // namespace
}  // namespace tesk::community
