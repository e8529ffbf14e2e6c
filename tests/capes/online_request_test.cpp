// Requests over the session against the fake: headers, the answer limit, the
// reconnect after a 401, no redirects, and the cape side's answer errors.

#include "capes/online_request.h"
#include "build_settings.h"

#include <gtest/gtest.h>

#include "capes/online_fixture.h"

namespace tesk::capes {
namespace {

// A std::string, so that it can be appended to the expected user agent with +.
const std::string kVersion(build_settings::kVersion);

using namespace std::chrono_literals;
using nlohmann::json;
using test::online::FakeHttpResponse;
using test::online::HttpScript;
using test::online::RouteCall;

class OnlineRequestTest : public OnlineSessionTest {
 protected:
  OnlineRequestTest() {
    // The path sets the length of the answer: /v1/size/3 gives "bbb". Tests use this to land
    // exactly on a limit or one byte past it.
    fake_.route("GET", "/v1/size/:bytes", [](const RouteCall& call) {
      return FakeHttpResponse::bytes(200, std::string(std::stoul(call.params.at("bytes")), 'b'), "text/plain");
    });
    // Hands the request body back as a JSON string, so a test can compare the exact text that was
    // sent.
    fake_.route("PUT", "/v1/echo", [](const RouteCall& call) {
      return FakeHttpResponse::json(200, {{"seen", call.request.body}});
    });
    // Points at a route that exists, so a client that followed the redirect would leave a second
    // request in the log.
    fake_.route("GET", "/v1/moved", [](const RouteCall&) {
      auto answer = FakeHttpResponse::empty(302);
      answer.headers.emplace_back("Location", "/v1/size/1");
      return answer;
    });
  }
};

TEST_F(OnlineRequestTest, SendsTheBearerAndOnlyTheHeadersItMust) {
  const auto session = connect();
  auto plain = session_request(*session, "GET", "/v1/size/3", std::nullopt, 100);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, "bbb");

  auto with_body = session_request(*session, "PUT", "/v1/echo", json{{"b", 1}, {"a", "x"}}, 1000, "request-7");
  ASSERT_TRUE(with_body);
  // nlohmann::json keeps object keys sorted and dumps without spaces, so b, though given first, is
  // sent after a.
  EXPECT_EQ(json::parse(with_body->body)["seen"], R"({"a":"x","b":1})");

  // The log also holds the session's own traffic, such as its messages, so only requests under
  // /v1/ are picked out, in the order they were made.
  std::vector<test::online::LoggedEvent> requests;
  for (const auto& event : fake_.log()) {
    if (event.kind == "request" && event.path.starts_with("/v1/")) requests.push_back(event);
  }
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer " + session->bearer());
  EXPECT_EQ(requests[0].headers.at("user-agent"), "TeskLauncher/" + kVersion);
  // A request without a body must not announce a content type, and without a key argument it
  // carries no idempotency key.
  EXPECT_FALSE(requests[0].headers.contains("content-type"));
  EXPECT_FALSE(requests[0].idempotencyKey);
  EXPECT_TRUE(requests[0].body.empty());
  EXPECT_EQ(requests[1].headers.at("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(requests[1].idempotencyKey, "request-7");
  // The session's requests go over the same peer the WebSocket reached.
  EXPECT_EQ(requests[1].headers.at("host"), "127.0.0.1:" + std::to_string(fake_.port()));
}

TEST_F(OnlineRequestTest, AnAnswerOfExactlyTheLimitIsReadAndOneByteMoreIsRefused) {
  const auto session = connect();
  // Size 0 checks that an empty answer fits a limit of 0 while a single byte does not. For 4096,
  // an answer of 4096 bytes is read and one of 4097 is refused.
  for (const std::size_t size : {0u, 1u, 4096u, 300000u}) {
    auto exact = session_request(*session, "GET", "/v1/size/" + std::to_string(size), std::nullopt, size);
    ASSERT_TRUE(exact) << size;
    EXPECT_EQ(exact->body.size(), size);
    auto over = session_request(*session, "GET", "/v1/size/" + std::to_string(size + 1), std::nullopt, size);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), core::error_text("cape.unavailable", "answer over its limit"));
  }
  // A scripted oversize answer on any route, refused the same way.
  fake_.script(HttpScript{.path = "/v1/echo", .oversizeBytes = 65537});
  // The limit of 65536 is one byte less than the scripted answer.
  auto scripted = session_request(*session, "PUT", "/v1/echo", json::object(), 65536);
  ASSERT_FALSE(scripted);
  EXPECT_EQ(scripted.error().detail, "answer over its limit");
}

TEST_F(OnlineRequestTest, NoAnswerIsUnavailableWithoutTheUrl) {
  const auto session = connect();
  fake_.script(HttpScript{.path = "/v1/size/:n", .drop = true});
  auto dropped = session_request(*session, "GET", "/v1/size/1", std::nullopt, 10);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().code, "cape.unavailable");
  // The detail is optional and is dereferenced below, so the test has to stop here if it is
  // absent.
  ASSERT_TRUE(dropped.error().detail);
  // The detail may say what went wrong but must name neither the service's address nor the
  // requested path.
  EXPECT_EQ(dropped.error().detail->find(fake_.base_url()), std::string::npos) << *dropped.error().detail;
  EXPECT_EQ(dropped.error().detail->find("/v1/size"), std::string::npos);
}

TEST_F(OnlineRequestTest, RedirectsAreAnswersNotFollowed) {
  const auto session = connect();
  auto moved = session_request(*session, "GET", "/v1/moved", std::nullopt, 100);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);
  // The parameter's name does not matter to the count: the same pattern finds two requests in the
  // 401 test, so 0 here means the target was not fetched.
  EXPECT_EQ(fake_.count_requests("GET", "/v1/size/:n"), 0u);
}

TEST_F(OnlineRequestTest, RequestsTouchTheSession) {
  const auto session = connect();
  clock_->advance(35s);
  ASSERT_TRUE(session_request(*session, "GET", "/v1/size/1", std::nullopt, 10));
  // Exact equality holds because the manual clock stands still between calls to advance().
  EXPECT_EQ(session->last_used(), clock_->now());
  clock_->advance(35s);  // 35 s since the request: the session lives on
  // 70 seconds have passed since connect() but only 35 since the last request, so it is the
  // request that kept the session in use.
  ASSERT_TRUE(session_request(*session, "GET", "/v1/size/1", std::nullopt, 10));
  EXPECT_TRUE(session->alive());
}

TEST_F(OnlineRequestTest, A401ClosesTheSessionReconnectsAndRetriesOnce) {
  // Applies to one request, so the retry gets the route's normal answer. That makes two requests
  // and two handshakes, the first handshake being the one that opened the session.
  fake_.script(HttpScript{.method = "GET", .path = "/v1/size/:n", .status = 401});
  auto answer = cape_session_request(sessions_, steve(), {.path = "/v1/size/2", .limit = 10});
  ASSERT_TRUE(answer) << answer.error().code;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(fake_.count("handshake"), 2u);
  EXPECT_EQ(fake_.count_requests("GET", "/v1/size/:n"), 2u);
  const auto issued = fake_.sessions();
  ASSERT_EQ(issued.size(), 2u);
  // The registry must now hold the second session; with the first one's bearer, later requests
  // would go out on the session that was closed.
  EXPECT_EQ(sessions_.current()->bearer(), issued[1].bearer);

  // A second 401 is the answer: no third try.
  fake_.script(HttpScript{.method = "GET", .path = "/v1/size/:n", .times = 2, .status = 401});
  // Both the request and its retry meet a 401. Added to the two requests and two handshakes so
  // far, that gives four requests and three handshakes.
  auto refused = cape_session_request(sessions_, steve(), {.path = "/v1/size/2", .limit = 10});
  ASSERT_TRUE(refused);
  // The last 401 comes back as an ordinary answer, not as an error; cape_answer_error() is what
  // turns it into a key.
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(cape_answer_error(*refused), core::error_key("cape.loginExpired"));
  EXPECT_EQ(fake_.count_requests("GET", "/v1/size/:n"), 4u);
  EXPECT_EQ(fake_.count("handshake"), 3u);
}

TEST_F(OnlineRequestTest, ABearerTheServiceForgotIsAnsweredWithTheSessionRenewed) {
  // No connect() is needed first: cape_session_request() opens the session itself, which accounts
  // for the first of the two handshakes counted below.
  ASSERT_TRUE(cape_session_request(sessions_, steve(), {.path = "/v1/size/1", .limit = 100}));
  fake_.forget_bearers();  // the fake's own 401 {"code":"UNAUTHORIZED"} must fit the limit
  auto answer = cape_session_request(sessions_, steve(), {.path = "/v1/size/1", .limit = 100});
  ASSERT_TRUE(answer) << answer.error().code << " " << answer.error().detail.value_or("");
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(fake_.count("handshake"), 2u);
}

TEST_F(OnlineRequestTest, SessionFailuresBecomeCapeKeys) {
  // The 429 on upgrade gives no waiting time, so 60 is used. The last script does authenticate,
  // but with an empty capability list, and still ends as unavailable.
  const std::vector<std::pair<test::online::SessionScript, core::CommandError>> cases{
      {{.unlinked = true}, core::error_key("cape.notAllowed")},
      {{.upgradeStatus = 429}, core::error_number("cape.rateLimited", 60)},
      {{.answer =
            test::online::FrameScript{
                test::online::FrameScript::Kind::Json, {{"type", "error"}, {"code", "AUTH_FAILED"}}, {}}},
       core::error_key("cape.loginExpired")},
      {{.upgradeStatus = 503}, core::error_key("cape.unavailable")},
      {{.authenticated = {{"capabilities", json::array()}}}, core::error_key("cape.unavailable")},
  };
  for (const auto& [script, expected] : cases) {
    // An open session would be reused and the script for the next handshake would not be met, so
    // each case starts without one.
    close_online_session(sessions_);
    fake_.script(script);
    auto answer = cape_session_request(sessions_, steve(), {.path = "/v1/size/1", .limit = 10});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), expected) << expected.code;
  }
}

TEST(CapeAnswerError, FirstMatchingRowDecides) {
  struct Case {
    int status;
    std::string body;
    core::CommandError expected;
  };
  const auto key = [](std::string_view code) { return core::error_key(code); };
  // The rows pin down precedence as well as mapping. A 401 wins over any code in its body,
  // CAPES_LIMIT wins over status 413, and 413 wins over CAPE_BLOCKED, which gives cape.blocked
  // under status 400. A retryAfter that is text or negative counts as absent and becomes 60. Codes
  // are case-sensitive, and an unknown one is quoted after the status; a body with no usable code
  // leaves "HTTP 500 " with its trailing space. The row with status 200 shows that success is not
  // checked here.
  const std::vector<Case> cases{
      {401, R"({"code":"CAPES_LIMIT"})", key("cape.loginExpired")},
      {429, R"({"retryAfter":12})", core::error_text("cape.rateLimited", "12")},
      {429, R"({"retryAfter":"12"})", core::error_text("cape.rateLimited", "60")},
      {429, "", core::error_text("cape.rateLimited", "60")},
      {429, R"({"retryAfter":-3})", core::error_text("cape.rateLimited", "60")},
      {400, R"({"code":"MINECRAFT_AUTH_EXPIRED"})", key("cape.loginExpired")},
      {400, R"({"code":"MINECRAFT_AUTH_REQUIRED"})", key("cape.loginExpired")},
      {403, R"({"code":"MINECRAFT_ACCOUNT_MISMATCH"})", key("cape.loginExpired")},
      {413, R"({"code":"CAPES_LIMIT"})", key("cape.limit")},
      {409, R"({"code":"CAPE_CONFLICT"})", key("cape.conflict")},
      {409, R"({"code":"IDEMPOTENCY_CONFLICT"})", key("cape.conflict")},
      {409, R"({"code":"ANIMATED_SLOT_CONFLICT"})", key("cape.conflict")},
      {423, R"({"code":"ANIMATED_SLOT_LOCKED"})", key("cape.slotLocked")},
      {413, "", key("cape.invalidImage")},
      {413, R"({"code":"CAPE_BLOCKED"})", key("cape.invalidImage")},
      {400, R"({"code":"INVALID_IMAGE"})", key("cape.invalidImage")},
      {400, R"({"code":"CAPE_BLOCKED"})", key("cape.blocked")},
      {410, R"({"code":"CAPE_REMOVED"})", key("cape.gone")},
      {404, R"({"code":"CAPE_NOT_FOUND"})", key("cape.gone")},
      {403, R"({"code":"OFFICIAL_CAPE_NOT_OWNED"})", key("cape.notAllowed")},
      {500, "<html>", core::error_text("cape.unavailable", "HTTP 500 ")},
      {500, R"(["code"])", core::error_text("cape.unavailable", "HTTP 500 ")},
      {404, R"({"code":"cape_not_found"})", core::error_text("cape.unavailable", "HTTP 404 cape_not_found")},
      {400, R"({"code":7})", core::error_text("cape.unavailable", "HTTP 400 ")},
      {200, R"({"code":"CAPES_LIMIT"})", key("cape.limit")},
  };
  for (const auto& c : cases) {
    // The cast is required: brace initialisation does not allow an int variable to narrow to 16
    // bits.
    EXPECT_EQ(cape_answer_error(HttpAnswer{c.body, static_cast<std::uint16_t>(c.status)}), c.expected)
        << c.status << " " << c.body;
  }
}

}  // namespace
}  // namespace tesk::capes
