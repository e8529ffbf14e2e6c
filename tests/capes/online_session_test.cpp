// The online session against the loopback fake: the handshake and join, the
// reuse rule, the keep-alive thread, and the handshake's refusals and
// malformed input.

#include <gtest/gtest.h>

#include "accounts/account.h"
#include "capes/online_fixture.h"
#include "capes/online_messages.h"
#include "core/json_body.h"
#include "core/text.h"

namespace tesk::capes {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::online::FrameScript;
using test::online::SessionScript;

// The three helpers fill FrameScript by position: kind, JSON value, then bytes. A Json frame
// leaves the bytes empty, while Text and Raw leave the JSON slot at its default, so the kind has
// to agree with the slot that is filled.
FrameScript json_frame(json value) { return {FrameScript::Kind::Json, std::move(value), {}}; }
FrameScript text_frame(std::string text) { return {FrameScript::Kind::Text, {}, std::move(text)}; }
// Raw bytes bring their own WebSocket frame header, so a test can send framing that breaks the
// protocol and not just a bad payload.
FrameScript raw_frame(std::string bytes) { return {FrameScript::Kind::Raw, {}, std::move(bytes)}; }

// Follows one whole handshake through the fake's log, whose entries stand in order of arrival: the
// socket upgrade, the join request, then the authenticate message. The order matters because the
// join needs the serverId from the challenge, and the service is told to authenticate only after
// the join.
TEST_F(OnlineSessionTest, HandshakeJoinsAndAuthenticates) {
  const auto session = connect();
  ASSERT_TRUE(session);

  const auto log = fake_.log();
  // An assertion, not an expectation, because the checks below index the first three entries and
  // would read past the end of a shorter log.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0].kind, "handshake");
  EXPECT_EQ(log[0].path, "/v1/community/session");
  EXPECT_FALSE(log[0].headers.contains("user-agent"));  // nothing beyond the protocol's own headers

  // The join names the challenge the socket received.
  EXPECT_EQ(log[1].kind, "request");
  EXPECT_EQ(log[1].path, "/session/minecraft/join");
  EXPECT_EQ(log[1].headers.at("content-type"), "application/json");
  // The serverId is read back from the body that is being compared, so the comparison pins the key
  // order, the lack of spaces and the undashed uuid, not the id's value. The check_server_id call
  // below tests the id's shape.
  const json join = json::parse(log[1].body);
  EXPECT_EQ(log[1].body, R"({"accessToken":"access-token-1","selectedProfile":")" + std::string(kPlainUuid) +
                             R"(","serverId":")" + join["serverId"].get<std::string>() + R"("})");
  EXPECT_TRUE(check_server_id(join["serverId"].get<std::string>()));

  EXPECT_EQ(log[2].kind, "message");
  // Compared as exact text, with the keys in alphabetical order. The access token is not part of
  // this message; it went out in the join body above.
  EXPECT_EQ(log[2].body, R"({"capabilities":["cape_library_v1"],"type":"authenticate","username":"Steve"})");

  const auto issued = fake_.sessions();
  // Exactly one session may have been issued, which also makes it certain that the bearer below
  // belongs to this handshake.
  ASSERT_EQ(issued.size(), 1u);
  EXPECT_EQ(session->bearer(), issued[0].bearer);
  EXPECT_EQ(session->uuid(), kUuid);
  EXPECT_EQ(session->api_base(), fake_.base_url());
  EXPECT_EQ(session->capabilities(), std::vector<std::string>{"cape_library_v1"});
  // The difference can be exact because time moves only when a test advances clock_. 300000 ms is
  // five minutes, the longest lifetime a session is given.
  EXPECT_EQ(session->expires_at() - clock_->now(), 300000ms);
  EXPECT_TRUE(session->alive());
  // The stored session is the very object that connect() returned, which is what a later call can
  // hand out again.
  EXPECT_EQ(sessions_.current(), session);
}

// A stored session is handed out again only while now + 30 s lies before its end, so a caller
// never gets one that is about to expire. Otherwise connect() makes a new handshake and retires
// the old session.
TEST_F(OnlineSessionTest, ReusesTheSessionWithinItsLifetimeOnly) {
  fake_.script(SessionScript{.times = 0, .authenticated = {{"expiresInMs", 60000}}});
  const auto first = connect();
  clock_->advance(29s);
  EXPECT_EQ(connect(), first);  // 29 s + 30 s is still before the 60 s end
  EXPECT_EQ(fake_.count("handshake"), 1u);

  clock_->advance(2s);  // now + 30 s reaches past the end
  const auto second = connect();
  EXPECT_NE(second, first);
  EXPECT_EQ(fake_.count("handshake"), 2u);
  // stopped() is already true when connect() returns, but alive() falls only once the keep-alive
  // thread has noticed and ended, so that has to be waited for.
  EXPECT_TRUE(first->stopped());
  EXPECT_TRUE(wait_for([&] { return !first->alive(); }));

  // The second session still has its full 60 s left, so the third handshake below can only come
  // from the close having emptied the store.
  close_online_session(sessions_);
  EXPECT_FALSE(sessions_.current());
  EXPECT_TRUE(wait_for([&] { return !second->alive(); }));
  const auto third = connect();
  EXPECT_NE(third, second);
  EXPECT_EQ(fake_.count("handshake"), 3u);
}

// Tests the edge of the reuse rule: with a lifetime of 30000 ms and no time passed, now + 30 s
// equals the end. Equal is not before, so even an immediate second call connects again.
TEST_F(OnlineSessionTest, AShortLifetimeIsNeverReused) {
  fake_.script(SessionScript{.times = 0, .authenticated = {{"expiresInMs", 30000}}});
  const auto first = connect();
  const auto second = connect();
  EXPECT_NE(first, second);
  EXPECT_EQ(fake_.count("handshake"), 2u);
}

// A lifetime outside the range is pulled to the nearest bound and does not fail the handshake: 500
// becomes 1000 ms, 999999 becomes 300000 ms, and 120000 stays as it is. A null, negative or
// fractional value gets the lower bound, so a service that sends nonsense yields a session that is
// not reused.
TEST_F(OnlineSessionTest, LifetimeIsClampedBetweenOneSecondAndFiveMinutes) {
  const std::vector<std::pair<json, std::chrono::milliseconds>> cases{
      {500, 1000ms}, {999999, 300000ms}, {nullptr, 1000ms}, {-5, 1000ms}, {2.5, 1000ms}, {120000, 120000ms}};
  for (const auto& [given, lifetime] : cases) {
    fake_.script(SessionScript{.authenticated = {{"expiresInMs", given}}});
    // Without this, a session from an earlier round could be reused. After the 999999 case, for
    // example, the stored one has 300000 ms left, so connect() would return it and the null case
    // would never reach the service.
    close_online_session(sessions_);
    const auto session = connect();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->expires_at() - clock_->now(), lifetime) << given.dump();
  }
}

// A capability that is not text is dropped without failing the handshake: of "cape_library_v1", 7
// and "x", the two strings stay in their order. require_cape_library then takes the result of
// online_session and turns a session lacking "cape_library_v1" into an Unavailable error.
TEST_F(OnlineSessionTest, KeepsOnlyTextCapabilitiesAndRequiresTheCapeLibrary) {
  fake_.script(SessionScript{.authenticated = {{"capabilities", json::array({"cape_library_v1", 7, "x"})}}});
  auto with = require_cape_library(online_session(sessions_, steve()));
  ASSERT_TRUE(with);
  EXPECT_EQ((*with)->capabilities(), (std::vector<std::string>{"cape_library_v1", "x"}));

  // The first session is still valid and would be reused, so it has to go before the second script
  // can take effect.
  close_online_session(sessions_);
  fake_.script(SessionScript{.authenticated = {{"capabilities", json::array({"account_link_v1"})}}});
  auto without = require_cape_library(online_session(sessions_, steve()));
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().kind, SessionErrorKind::Unavailable);
  // The error is meant for this one caller. The handshake itself succeeded, so the session is
  // neither closed nor taken out of the store.
  ASSERT_TRUE(sessions_.current());  // still the current session
  EXPECT_TRUE(sessions_.current()->alive());
}

// The service answers with the uuid in upper case and without hyphens. The session has to
// normalise it before comparing it with the player's, since a plain text comparison would reject
// the right player as somebody else.
TEST_F(OnlineSessionTest, AcceptsItsUuidInAnyForm) {
  fake_.script(SessionScript{.authenticated = {{"uuid", "0123456789ABCDEF0123456789ABCDEF"}}});
  ASSERT_TRUE(connect());
}

// The clock runs as follows: connected at 0 s, ping at 30 s, touched at 40 s, closed at 80.001 s.
// The idle time counts from the last use, and the thread's own ping is not a use, or an unused
// session would never reach the limit.
TEST_F(OnlineSessionTest, PingsEveryThirtySecondsAndClosesAfterFortyIdle) {
  const auto session = connect();
  // The authenticate message is already in the list, so the ping is recognised by the count
  // growing by one.
  const auto messages_before = messages().size();
  clock_->advance(30s);
  // Advancing the clock only makes the ping due. The keep-alive thread sends it in its own time,
  // so every effect of an advance is polled for.
  ASSERT_TRUE(wait_for([&] { return messages().size() == messages_before + 1; }));
  EXPECT_EQ(messages().back(), R"({"type":"ping"})");

  clock_->advance(10s);     // exactly 40 s unused: not yet too long
  touch_session(*session);  // ... and now it is fresh again
  // One millisecond past the limit, counted from the touch. Without the touch the idle time would
  // already stand at 80 s here.
  clock_->advance(40s + 1ms);
  ASSERT_TRUE(wait_for([&] { return !session->alive(); }));
  // The last log entry shows that the session left with a WebSocket close frame and did not merely
  // drop the socket.
  EXPECT_EQ(fake_.log().back().kind, "close");
  EXPECT_EQ(fake_.log().back().body, "close frame");

  const auto next = connect();  // the dead session is replaced
  EXPECT_NE(next, session);
  EXPECT_EQ(fake_.count("handshake"), 2u);
}

// Once a session is established, the content of incoming messages has no effect: an unknown type,
// a binary message and text that is not JSON are all read and passed over. During the handshake
// the same kind of text would be a failure.
TEST_F(OnlineSessionTest, IgnoresWhatTheServiceSendsAndEndsWhenItCloses) {
  const auto session = connect();
  fake_.push(text_frame(R"({"type":"notice","text":"hello"})"));
  fake_.push({FrameScript::Kind::Binary, {}, "\x01\x02"});
  fake_.push(text_frame("not json at all"));
  // Restarts the idle count, so the 30 s below stay well under the 40 s limit and the thread has
  // no reason of its own to close.
  touch_session(*session);
  clock_->advance(30s);  // a ping after the pushes shows the thread still reads
  ASSERT_TRUE(wait_for([&] { return messages().back() == R"({"type":"ping"})"; }));
  EXPECT_TRUE(session->alive());

  // The clock does not move after this, so the session has to notice the close through its pending
  // read and not through the next ping.
  fake_.close_sessions(true);
  ASSERT_TRUE(wait_for([&] { return !session->alive(); }));
  EXPECT_NE(connect(), session);
}

// Bad content is ignored, but bad framing is fatal, because after it the frame borders in the
// stream can't be relied on. Here 0x81 is a final text frame, 0x84 is the mask bit plus a length
// of 4, then follow four mask bytes and four payload bytes.
TEST_F(OnlineSessionTest, AMalformedFrameOnALiveSessionEndsItsThread) {
  const auto session = connect();
  // A server frame must not be masked: the mask bit set on a text frame is a protocol error.
  fake_.push(raw_frame(std::string("\x81\x84\x01\x02\x03\x04", 6) + "abcd"));
  ASSERT_TRUE(wait_for([&] { return !session->alive(); }));
  EXPECT_NE(connect(), session);
}

// One row of the failure table: what the fake does, and what online_session has to report. The
// defaults stand for a join that succeeds, so a row changes only the step that is to fail.
struct HandshakeCase {
  // Becomes the end of the generated test's name, so it may hold only letters, digits and
  // underscores and has to be unique in the table.
  std::string name;
  SessionScript script;
  // The status the join request is answered with. 204 lets the handshake go on to the authenticate
  // step, 401 and 403 give AuthFailed, and 500 gives Unavailable.
  int joinStatus = 204;
  // Malformed, missing or mismatched data gives Unavailable. An error message with a code gives a
  // kind of its own: RATE_LIMIT is RateLimited, AUTH_FAILED is AuthFailed, and BANNED or
  // EMAIL_REQUIRED is Refused.
  SessionErrorKind kind = SessionErrorKind::Unavailable;
  // Zero except for rate limits. A whole positive number such as 5 is passed on, while -1, 2.5, a
  // missing value and a 429 on the upgrade, which names none, give 60.
  std::uint64_t retryAfter = 0;
  bool joins = true;  // whether the session server is asked
};

class OnlineHandshakeFailure : public OnlineSessionTest, public ::testing::WithParamInterface<HandshakeCase> {};

// Whatever step fails, the outcome has the same shape: an error of the right kind, no stored
// session, one entry in the failure memo and no socket left open at the fake.
TEST_P(OnlineHandshakeFailure, GivesItsKindAndStoresNothing) {
  const auto& given = GetParam();
  fake_.script(given.script);
  fake_.set_join_status(given.joinStatus);
  const auto result = online_session(sessions_, steve());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, given.kind) << result.error().reason;
  EXPECT_EQ(result.error().retryAfter, given.retryAfter);
  EXPECT_FALSE(sessions_.current());
  EXPECT_EQ(sessions_.failures().size(), 1u);
  // A handshake that fails before or at the challenge must never reach the session server, so the
  // access token is not sent for a service that did not give a valid serverId.
  EXPECT_EQ(fake_.count_requests("POST", "/session/minecraft/join"), given.joins ? 1u : 0u);
  // The socket is gone whatever failed.
  EXPECT_TRUE(wait_for([&] { return fake_.open_sessions() == 0; }));
}

json challenge(std::string server_id) { return {{"type", "challenge"}, {"serverId", std::move(server_id)}}; }
// A null retry leaves the key out, which is how the row without seconds is made. A null code is
// kept as "code":null, so that row tests a code that is present but not text.
json error_message(json code, json retry = nullptr) {
  json message{{"type", "error"}, {"code", std::move(code)}};
  if (!retry.is_null()) message["retryAfter"] = std::move(retry);
  return message;
}

const std::string k40 = std::string(40, 'a');

// The rows follow the handshake: upgrade, challenge, join, then the answer to authenticate, and
// the last value turns true from the join rows on. Lengths are tried close to the border, such as
// 39 and 41 characters for a serverId of 40, or 63 for a bearer of 64. The "g" rows have the right
// length, so only the hex check can reject them. The broken frame begins with 0xf1, a text frame
// with all three reserved bits set, which is a protocol error.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnlineHandshakeFailure,
    ::testing::Values(
        HandshakeCase{"UpgradeRateLimited", {.upgradeStatus = 429}, 204, SessionErrorKind::RateLimited, 60, false},
        HandshakeCase{"UpgradeRefused", {.upgradeStatus = 500}, 204, SessionErrorKind::Unavailable, 0, false},
        HandshakeCase{
            "ChallengeNotJson", {.challenge = text_frame("{\"type\":")}, 204, SessionErrorKind::Unavailable, 0, false},
        HandshakeCase{"ChallengeBrokenFrame",
                      {.challenge = raw_frame(std::string("\xf1\x01x", 3))},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      false},
        HandshakeCase{"ChallengeInvalidUtf8",
                      {.challenge = text_frame(std::string("{\"type\":\"\xff\"}"))},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      false},
        HandshakeCase{"ChallengeDropped",
                      {.challenge = FrameScript{FrameScript::Kind::Drop, {}, {}}},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      false},
        HandshakeCase{"ChallengeClosed",
                      {.challenge = FrameScript{FrameScript::Kind::Close, {}, {}}},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      false},
        HandshakeCase{"ChallengeNotAnObject",
                      {.challenge = json_frame(json::array({"challenge"}))},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      false},
        HandshakeCase{"ServerId39",
                      {.challenge = json_frame(challenge(std::string(39, 'a')))},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      false},
        HandshakeCase{"ServerId41",
                      {.challenge = json_frame(challenge(std::string(41, 'a')))},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      false},
        HandshakeCase{"ServerIdNotHex",
                      {.challenge = json_frame(challenge(std::string(39, 'a') + "g"))},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      false},
        HandshakeCase{"ServerIdNotText",
                      {.challenge = json_frame({{"type", "challenge"}, {"serverId", 7}})},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      false},
        HandshakeCase{"RateLimit5",
                      {.challenge = json_frame(error_message("RATE_LIMIT", 5))},
                      204,
                      SessionErrorKind::RateLimited,
                      5,
                      false},
        HandshakeCase{"RateLimitNegative",
                      {.challenge = json_frame(error_message("RATE_LIMIT", -1))},
                      204,
                      SessionErrorKind::RateLimited,
                      60,
                      false},
        HandshakeCase{"RateLimitFraction",
                      {.challenge = json_frame(error_message("RATE_LIMIT", 2.5))},
                      204,
                      SessionErrorKind::RateLimited,
                      60,
                      false},
        HandshakeCase{"RateLimitNoSeconds",
                      {.challenge = json_frame(error_message("RATE_LIMIT"))},
                      204,
                      SessionErrorKind::RateLimited,
                      60,
                      false},
        HandshakeCase{"Banned",
                      {.challenge = json_frame(error_message("BANNED"))},
                      204,
                      SessionErrorKind::Refused,
                      0,
                      false},
        HandshakeCase{"ErrorWithoutCode",
                      {.challenge = json_frame(error_message(nullptr))},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      false},
        HandshakeCase{"JoinForbidden", {}, 403, SessionErrorKind::AuthFailed, 0, true},
        HandshakeCase{"JoinUnauthorized", {}, 401, SessionErrorKind::AuthFailed, 0, true},
        HandshakeCase{"JoinFailed", {}, 500, SessionErrorKind::Unavailable, 0, true},
        HandshakeCase{"AuthFailed",
                      {.answer = json_frame(error_message("AUTH_FAILED"))},
                      204,
                      SessionErrorKind::AuthFailed,
                      0,
                      true},
        HandshakeCase{"EmailRequired",
                      {.answer = json_frame(error_message("EMAIL_REQUIRED"))},
                      204,
                      SessionErrorKind::Refused,
                      0,
                      true},
        HandshakeCase{"Unlinked", {.unlinked = true}, 204, SessionErrorKind::Refused, 0, true},
        HandshakeCase{"AnswerOfAnotherPlayer",
                      {.authenticated = {{"uuid", std::string(32, 'f')}}},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      true},
        HandshakeCase{
            "AnswerWithoutUuid", {.authenticated = {{"uuid", nullptr}}}, 204, SessionErrorKind::Unavailable, 0, true},
        HandshakeCase{"AnswerOfAnotherType",
                      {.answer = json_frame({{"type", "welcome"}, {"uuid", kUuid}})},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      true},
        HandshakeCase{"AnswerNotJson", {.answer = text_frame("]")}, 204, SessionErrorKind::Unavailable, 0, true},
        HandshakeCase{"AnswerSilent",
                      {.answer = FrameScript{FrameScript::Kind::Silence, {}, {}}},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      true},
        HandshakeCase{"Bearer63",
                      {.authenticated = {{"bearer", std::string(63, 'a')}}},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      true},
        HandshakeCase{"BearerNotHex",
                      {.authenticated = {{"bearer", std::string(63, 'a') + "g"}}},
                      204,
                      SessionErrorKind::Unavailable,
                      0,
                      true},
        HandshakeCase{
            "BearerMissing", {.authenticated = {{"bearer", nullptr}}}, 204, SessionErrorKind::Unavailable, 0, true}),
    [](const ::testing::TestParamInfo<HandshakeCase>& param_info) { return param_info.param.name; });

// An identity needs a real player uuid and an access token. The offline account has the uuid "0"
// and no token, so it yields none, while the Microsoft account's undashed uuid comes out in the
// normalised form of kUuid.
TEST_F(OnlineSessionTest, AnOfflineAccountHasNoIdentity) {
  accounts::Account offline;
  offline.name = "Alex";
  offline.uuid = "0";
  EXPECT_FALSE(online_identity(offline));
  accounts::Account microsoft;
  microsoft.name = "Steve";
  microsoft.uuid = std::string(kPlainUuid);
  microsoft.accessToken = "token";
  EXPECT_EQ(online_identity(microsoft), (OnlineIdentity{"Steve", std::string(kUuid), "token"}));
}

// Normalising drops hyphens wherever they stand, lowers the case and then requires exactly 32 hex
// digits. That is why the third form, with a hyphen after nearly every digit of its first half, is
// still accepted.
TEST(OnlineText, NormalisesPlayerUuidsAndChecksServerIds) {
  EXPECT_EQ(normalize_player_uuid("0123456789ABCDEF0123456789ABCDEF"), kUuid);
  EXPECT_EQ(normalize_player_uuid("01234567-89ab-cdef-0123-456789abcdef"), kUuid);
  EXPECT_EQ(normalize_player_uuid("0-1-2-3-4-5-6-7-8-9-a-b-c-d-e-f-0123456789abcdef"), kUuid);
  // In turn: too short, empty, 32 characters with a "g", 33 digits, and 32 digits split by a
  // space. Only hyphens are skipped, so the space makes the last one invalid.
  for (const std::string_view bad : {"0", "", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0",
                                     "0123456789abcdef 0123456789abcdef"}) {
    EXPECT_FALSE(normalize_player_uuid(bad)) << bad;
  }
  // A server id is exactly 40 hex digits in either case. The last check below has 40 characters
  // with a hyphen among them, which is not dropped here as it would be in a uuid.
  EXPECT_TRUE(check_server_id(std::string(20, 'A') + std::string(20, '9')));
  EXPECT_FALSE(check_server_id(std::string(39, 'a')));
  EXPECT_FALSE(check_server_id(std::string(41, 'a')));
  EXPECT_FALSE(check_server_id(std::string(39, 'a') + "-"));
}

// Nesting beyond the cap is no message: the session copies what it reads.
TEST(OnlineText, MessagesNestedTooDeepAreNoJson) {
  // The arrays sit inside an object that counts as one level itself, so the total nesting is depth
  // + 1.
  const auto nested = [](std::size_t depth) {
    return R"({"type":"x","v":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // With the outer object this is exactly kMaxJsonDepth levels, the deepest message accepted. The
  // next line adds one level and is refused.
  EXPECT_TRUE(parse_session_message(nested(core::kMaxJsonDepth - 1)));
  EXPECT_FALSE(parse_session_message(nested(core::kMaxJsonDepth)));
  // Nesting this deep could exhaust the stack if it were parsed or copied recursively, so it has
  // to be refused and not just fail late.
  EXPECT_FALSE(parse_session_message(nested(200'000)));
}

// Four bases that are refused for different reasons: plain http to a host that is not loopback,
// another scheme even on loopback, text that is no URL, and a URL with a user and password in it.
TEST_F(OnlineSessionTest, TheBaseUrlMustPassTheUrlPolicy) {
  for (const std::string base : {"http://example.com", "ftp://127.0.0.1/", "not a url", "https://user:pw@x.example"}) {
    // The local variable hides the fixture's method of the same name from its own initialiser on,
    // hence the explicit this.
    auto services = this->services();
    // The base is captured by copy because sessions_ keeps the function after this round's loop
    // variable is gone.
    services.endpoints = [base] { return OnlineEndpoints{base, "", ""}; };
    sessions_.set_services(services);
    const auto result = online_session(sessions_, steve());
    ASSERT_FALSE(result) << base;
    EXPECT_EQ(result.error().kind, SessionErrorKind::Unavailable);
  }
  // No handshake at all was logged, so the policy is applied before a socket is opened.
  EXPECT_EQ(fake_.count("handshake"), 0u);
}

// Slashes at the end of the base are removed before anything is built from it. Otherwise
// api_base() would differ from the plain URL and the upgrade path would begin with extra slashes.
TEST_F(OnlineSessionTest, ABaseWithTrailingSlashesGivesTheSameSession) {
  auto services = this->services();
  services.endpoints = [base = fake_.base_url() + "//", join = fake_.join_url()] {
    return OnlineEndpoints{base, join, ""};
  };
  sessions_.set_services(services);
  const auto session = connect();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->api_base(), fake_.base_url());
  EXPECT_EQ(fake_.log()[0].path, "/v1/community/session");
}

// By the time the thread is started the service has already authenticated the socket. If the start
// fails, no thread will ever close that socket, so online_session has to do it before it reports
// the error.
TEST_F(OnlineSessionTest, AKeepAliveThreadThatCannotStartGivesUnavailableAndClosesTheSocket) {
  auto services = this->services();
  services.start_thread = [](std::function<void()>) { return false; };
  sessions_.set_services(services);
  const auto result = online_session(sessions_, steve());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SessionErrorKind::Unavailable);
  EXPECT_FALSE(sessions_.current());
  // The fake logs the close on its own side, a moment after the call has returned. Exactly one
  // close is expected, and it must be a proper close frame.
  ASSERT_TRUE(wait_for([&] { return fake_.count("close") == 1; }));
  EXPECT_EQ(fake_.log().back().body, "close frame");
}

// The failure memo is bounded: the fifth failure pushes out the oldest one, so P0 is gone and P1
// to P4 remain, oldest first.
TEST_F(OnlineSessionTest, TheMemoKeepsTheFourNewestFailures) {
  fake_.set_join_status(500);
  for (int i = 0; i < 5; ++i) {
    // Each player gets a uuid of its own, 31 zeros and the loop's digit, so the five failures are
    // entries of five players.
    const OnlineIdentity player{"P" + std::to_string(i),
                                *normalize_player_uuid(std::string(31, '0') + std::to_string(i)), "token"};
    ASSERT_FALSE(online_session(sessions_, player));
  }
  const auto failures = sessions_.failures();
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_EQ(failures.front().uuid, *normalize_player_uuid(std::string(31, '0') + "1"));
  // Attempts are numbered from 1 across all players, so P4's failure, the fifth call, carries 5
  // although it is that player's first.
  EXPECT_EQ(failures.back().attempt, 5u);

  // A caller arriving after a failure connects again, and success empties its entries.
  fake_.set_join_status(204);
  // The same uuid as the loop's last player, so this call meets an existing entry. It still
  // connects, and its success removes that one entry: 4 - 1 = 3.
  const OnlineIdentity last{"P4", *normalize_player_uuid(std::string(31, '0') + "4"), "token"};
  ASSERT_TRUE(online_session(sessions_, last));
  EXPECT_EQ(sessions_.failures().size(), 3u);
}

// Takes the separate steps that online_session otherwise joins: connect_online_session makes the
// handshake, start_online_session turns the socket into a running session, and
// install_online_session stores it. Until the last step the store knows nothing of the new
// session.
TEST_F(OnlineSessionTest, InstallReplacesTheCurrentSessionAndForgetsFailures) {
  fake_.set_join_status(500);
  ASSERT_FALSE(online_session(sessions_, steve()));
  fake_.set_join_status(204);
  const std::vector<std::string> capabilities{"cape_library_v1", "account_link_v1"};
  // Works on the services alone and takes the capabilities to ask for from the caller. The result
  // holds the socket's peer and the service's authenticated message, but no keep-alive runs yet.
  auto connected = connect_online_session(sessions_.services(), steve(), capabilities);
  ASSERT_TRUE(connected) << connected.error().reason;
  EXPECT_EQ(connected->peer.address, "127.0.0.1");
  EXPECT_EQ(connected->peer.port, fake_.port());
  EXPECT_EQ(connected->message["type"], "authenticated");
  // The connected socket is moved into the session, so connected must not be used after this line.
  auto started = start_online_session(sessions_.services(), std::string(kUuid), std::move(*connected));
  ASSERT_TRUE(started);
  // The started session is not installed yet, so connect() can't find it and opens one of its own,
  // which becomes the current session that the install has to replace.
  const auto old = connect();
  install_online_session(sessions_, *started);
  EXPECT_EQ(sessions_.current(), *started);
  EXPECT_TRUE(sessions_.failures().empty());
  // The replaced session is told to stop, so its keep-alive thread does not go on beside the new
  // one.
  EXPECT_TRUE(old->stopped());
  EXPECT_EQ(connect(), *started);  // reused from here on
}

}  // namespace
}  // namespace tesk::capes
