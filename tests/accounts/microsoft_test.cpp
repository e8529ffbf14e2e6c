/*
 * Drives the Microsoft sign-in chain against local fake services and checks what is sent, what
 * comes back and where the chain stops. exchange_code starts from a code and
 * refresh_microsoft_login from a refresh token; both go on through user authentication, XSTS, the
 * Minecraft login and the profile. refresh_if_needed first looks at the expiry inside the stored
 * access token and enters that chain only when it must. Request counts on a new FakeSignInServices
 * show how far a run went, so tests that count from zero create their own. The last tests cover
 * the helpers without any network: matching accounts, choosing the skin, failure texts and form
 * encoding.
 */
#include "accounts/microsoft.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "accounts/fake_services.h"
#include "accounts/microsoft_requests.h"
#include "core/text.h"
#include "fakes/loopback_http_server.h"

namespace tesk::accounts {
namespace {

using nlohmann::json;
using test::FakeRequest;
using test::FakeResponse;

// The fake tokens contain the word "secret", so one search finds a leaked token in the error
// detail. An absent detail passes. The detail is dereferenced only when the check fails, and then
// it is known to hold a value.
void expect_no_secret(const core::CommandError& error) {
  EXPECT_EQ(error.detail.value_or("").find("secret"), std::string::npos) << *error.detail;
}

// The result pairs the new Microsoft refresh token with the Minecraft access token. The Microsoft
// access token only serves to get the user token and does not appear in the result.
TEST(MicrosoftChainTest, CodeExchangeWalksTheWholeChain) {
  FakeSignInServices services;
  const auto result = exchange_code(services.endpoints(), services.code);
  ASSERT_TRUE(result.has_value()) << result.error().code << " " << result.error().detail.value_or("");
  EXPECT_EQ(*result, (SignInResult{"Steve", "0123456789abcdef0123456789abcdef", "ms-refresh-secret-2",
                                   "mc-access-secret", "http://textures.test/skin/abc"}));
  EXPECT_TRUE(services.problems().empty());

  // The form body byte for byte: only unreserved bytes stay, "%XX" upper case.
  ASSERT_EQ(services.identity.requests().size(), 1U);
  EXPECT_EQ(services.identity.requests()[0].body,
            "client_id=11111111-2222-3333-4444-555555555555&code=M.C5%203_bf%2Fx%2By%3D&grant_type=authorization_code"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A39802");
  // The ticket is the Microsoft access token with "d=" in front. The body is compared as text, so
  // key order counts: nlohmann::json writes object keys sorted, which is why Properties comes
  // before RelyingParty.
  ASSERT_EQ(services.user_auth.requests().size(), 1U);
  EXPECT_EQ(
      services.user_auth.requests()[0].body,
      R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=ms-access-secret","SiteName":"user.auth.xboxlive.com"},)"
      R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
  EXPECT_EQ(services.xsts.request_count(), 1U);
  // The Minecraft login and the profile share one host, hence two requests.
  EXPECT_EQ(services.minecraft.request_count(), 2U);
}

// The service may leave out a new refresh token when renewing; the result then carries the one
// that was sent, so the account can be renewed again. The first code exchange has no old token to
// keep, and there a missing one is an error.
TEST(MicrosoftChainTest, RefreshSendsNoRedirectAndKeepsTheOldTokenWhenNoneComesBack) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered);
    FakeSignInServices services;
    services.answer_refresh_token = answered;
    const auto result = refresh_microsoft_login(services.endpoints(), services.ms_refresh);
    ASSERT_TRUE(result.has_value()) << result.error().code;
    EXPECT_EQ(result->refreshToken, answered ? "ms-refresh-secret-2" : "ms-refresh-secret");
    EXPECT_EQ(result->accessToken, "mc-access-secret");
    EXPECT_TRUE(services.problems().empty());
    EXPECT_EQ(
        services.identity.requests().at(0).body,
        "client_id=11111111-2222-3333-4444-555555555555&grant_type=refresh_token&refresh_token=ms-refresh-secret");
  }
}

TEST(MicrosoftChainTest, NoRefreshTokenSendsNothing) {
  FakeSignInServices services;
  // Both "" and "0" mean that no token is stored. The count after the loop covers both passes and
  // shows that neither reached the token endpoint.
  for (const std::string_view token : {"", "0"}) {
    const auto result = refresh_microsoft_login(services.endpoints(), token);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), core::error_key("login.missingCredentials"));
  }
  EXPECT_EQ(services.identity.request_count(), 0U);
}

// Which service a scripted answer replaces, in chain order.
enum class Step { Token, UserAuth, Xsts, Login, Profile };

// An absent detail and an empty one are different expectations: nullopt means the error carries
// none, while "" is what an XErr that is not a usable number leaves behind.
struct FailureCase {
  const char* label;
  Step step;
  FakeResponse answer;
  std::string code;
  std::optional<std::string> detail;
};

// The answer starts as a 200 but is cut off early, so the client must report a transport failure
// and not try to read the part it received.
FakeResponse dropped_connection() {
  FakeResponse response = json_answer(200, {{"Token", "never-complete"}});
  response.cut_after = 3;
  return response;
}

TEST(MicrosoftChainTest, EachFailureEndsTheChainWithItsKey) {
  // The token is present but the xui list is empty, so the user hash is missing and the Minecraft
  // login cannot be built.
  const json no_uhs = {{"Token", "xsts-secret"}, {"DisplayClaims", {{"xui", json::array()}}}};
  // An XErr counts even on a 200, and digits given as text are read like a number. Known values
  // choose their own key; 2148916227 falls back to login.xbox.generic with the number as detail. A
  // refused status gives a detail such as "HTTP 503", while a successful status with unusable
  // content gives none. The token endpoint's invalid_grant has its own key on both a 400 and a
  // 200.
  const std::vector<FailureCase> cases = {
      {"XErr on a 200", Step::UserAuth, json_answer(200, {{"XErr", 2148916233}}), "login.xbox.noProfile", std::nullopt},
      {"no profile", Step::Xsts, json_answer(401, {{"Identity", "0"}, {"XErr", 2148916233}}), "login.xbox.noProfile",
       std::nullopt},
      {"region", Step::Xsts, json_answer(401, {{"XErr", 2148916235}}), "login.xbox.region", std::nullopt},
      {"family as text", Step::Xsts, json_answer(401, {{"XErr", "2148916238"}}), "login.xbox.family", std::nullopt},
      {"family", Step::Xsts, json_answer(401, {{"XErr", 2148916238}}), "login.xbox.family", std::nullopt},
      {"other XErr", Step::Xsts, json_answer(401, {{"XErr", 2148916227}}), "login.xbox.generic", "2148916227"},
      {"negative XErr", Step::Xsts, json_answer(401, {{"XErr", -5}}), "login.xbox.generic", ""},
      {"fractional XErr", Step::Xsts, json_answer(401, {{"XErr", 1.5}}), "login.xbox.generic", ""},
      {"boolean XErr", Step::Xsts, json_answer(401, {{"XErr", true}}), "login.xbox.generic", ""},
      {"null XErr", Step::Xsts, json_answer(401, {{"XErr", nullptr}}), "login.xbox.generic", ""},
      {"invalid_grant", Step::Token, json_answer(400, {{"error", "invalid_grant"}}), "login.credentialsExpired",
       std::nullopt},
      {"invalid_grant on a 200", Step::Token, json_answer(200, {{"error", "invalid_grant"}}),
       "login.credentialsExpired", std::nullopt},
      {"other 400", Step::Token, json_answer(400, {{"error", "invalid_request"}}), "login.failedGeneric", "HTTP 400"},
      {"204 without body", Step::Token, FakeResponse::text(204, ""), "login.failedGeneric", std::nullopt},
      {"no refresh token", Step::Token, json_answer(200, {{"access_token", "ms-access-secret"}}), "login.failedGeneric",
       std::nullopt},
      {"no user token", Step::UserAuth, json_answer(200, json::object()), "login.failedGeneric", std::nullopt},
      {"no user hash", Step::Xsts, json_answer(200, no_uhs), "login.failedGeneric", std::nullopt},
      {"xsts not JSON", Step::Xsts, FakeResponse::text(200, "<html>"), "login.failedGeneric", std::nullopt},
      {"service down", Step::Login, FakeResponse::text(503, "busy"), "login.failedGeneric", "HTTP 503"},
      {"no Java profile", Step::Profile, json_answer(404, {{"error", "NOT_FOUND"}, {"path", "/minecraft/profile"}}),
       "login.failedGeneric", "HTTP 404"},
      {"profile without id", Step::Profile, json_answer(200, {{"name", "Steve"}}), "login.failedGeneric", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new set of fakes for each row starts the request counts at zero and keeps the row's script
    // from reaching the next one.
    FakeSignInServices services;
    const std::map<Step, std::string> paths = {{Step::Token, "/oauth20_token.srf"},
                                               {Step::UserAuth, "/user/authenticate"},
                                               {Step::Xsts, "/xsts/authorize"},
                                               {Step::Login, "/authentication/login_with_xbox"},
                                               {Step::Profile, "/minecraft/profile"}};
    services.script(paths.at(c.step), c.answer);
    const auto result = exchange_code(services.endpoints(), services.code);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_EQ(result.error().detail, c.detail);
    expect_no_secret(result.error());
    EXPECT_TRUE(services.problems().empty());
    // Nothing after the failing step is asked.
    EXPECT_EQ(services.user_auth.request_count(), c.step >= Step::UserAuth ? 1U : 0U);
    // These comparisons rely on the order of Step, so a new step must be placed where the chain
    // asks it. For a failure at Xsts the counts are user_auth 1, xsts 1 and minecraft 0; a failure
    // at Profile gives minecraft 2, because the login on the same host came first.
    EXPECT_EQ(services.xsts.request_count(), c.step >= Step::Xsts ? 1U : 0U);
    EXPECT_EQ(services.minecraft.request_count(), c.step == Step::Profile ? 2U : (c.step == Step::Login ? 1U : 0U));
  }
}

// The first block loses the connection in the middle of an answer, the second finds no server at
// all. Both must end in login.network, with a detail that does not reveal the tokens already in
// use at that point.
TEST(MicrosoftChainTest, TransportFailuresAreNetworkErrorsWithoutTokens) {
  {
    FakeSignInServices services;
    services.script("/xsts/authorize", dropped_connection());
    const auto result = exchange_code(services.endpoints(), services.code);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "login.network");
    EXPECT_FALSE(result.error().detail.value_or("").empty());
    expect_no_secret(result.error());
  }
  {
    FakeSignInServices services;
    // Read before the server stops, so the address is the one it was listening on. The earlier
    // services still answer, and the chain fails only when it reaches the Minecraft host.
    auto endpoints = services.endpoints();
    services.minecraft.stop();  // nobody listens any more
    const auto result = refresh_microsoft_login(endpoints, services.ms_refresh);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "login.network");
    expect_no_secret(result.error());
  }
}

// Swaps the two characters that differ in the URL alphabet but leaves any "=" padding in place.
// The renewal test uses this to show that a padded payload is read too.
std::string base64url(const json& claims) {
  std::string payload = core::base64_encode(claims.dump());
  for (auto& c : payload) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return payload;
}

// Only the middle part varies between rows. The last part contains "secret", so expect_no_secret
// also notices when a stored token ends up in an error detail.
std::string jwt_with(const json& claims) { return "eyJhbGciOiJIUzI1NiJ9." + base64url(claims) + ".sig-secret"; }

TEST(MicrosoftRenewalTest, KeepsATokenGoodForEightHoursAndRenewsOthers) {
  // The current time is passed in, so the result does not depend on the real clock. The limit of
  // eight hours is 28800 seconds and inclusive: an exp of 1700028800 is kept, while seven hours,
  // 1700025200, is renewed.
  constexpr std::int64_t kNow = 1'700'000'000;
  struct Case {
    const char* label;
    std::string access;
    bool kept;
  };
  // A token whose expiry cannot be read is renewed, not reported as an error. That covers a
  // missing or empty payload, bad base64, claims that are not an object, and an exp that is text
  // or negative. The signature part is not required: in the row with one dot the 25 bytes of
  // claims encode with two "=" at the end and the token is still kept.
  const std::vector<Case> cases = {
      {"nine hours left", jwt_with({{"exp", kNow + 9 * 3600}, {"sub", "x"}}), true},
      {"exactly eight hours", jwt_with({{"exp", kNow + 8 * 3600}}), true},
      {"seven hours left", jwt_with({{"exp", kNow + 7 * 3600}}), false},
      {"no token", "0", false},
      {"empty payload", "abc..def", false},
      {"one dot, padding kept", "abc." + base64url({{"exp", kNow + 9 * 3600}, {"n", 12}}), true},
      {"exp as text", jwt_with({{"exp", std::to_string(kNow + 9 * 3600)}}), false},
      {"negative exp", jwt_with({{"exp", -1}}), false},
      {"not base64", "a.***.b", false},
      {"not an object", jwt_with(json::array({1, 2})), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeSignInServices services;
    // Tells the fake profile to accept this stored token. Without it the profile answers 401 and
    // even a token with enough time left would be renewed.
    services.stored_access = c.access;
    const auto result = refresh_if_needed(services.endpoints(), c.access, services.ms_refresh, kNow);
    ASSERT_TRUE(result.has_value()) << result.error().code;
    EXPECT_EQ(services.identity.request_count(), c.kept ? 0U : 1U);
    // A renewal goes straight to the token endpoint; only the chain reads the profile then.
    EXPECT_EQ(services.minecraft.request_count("/minecraft/profile"), 1U);
    // A kept token leaves both tokens as they were, but the name and skin still come from a new
    // profile request.
    EXPECT_EQ(result->accessToken, c.kept ? c.access : "mc-access-secret");
    EXPECT_EQ(result->refreshToken, c.kept ? "ms-refresh-secret" : "ms-refresh-secret-2");
    EXPECT_EQ(result->name, "Steve");
    EXPECT_EQ(result->skinUrl, "http://textures.test/skin/abc");
  }
}

// The stored token has nine hours left in both blocks, so the profile's answer decides. A 401 says
// that the token is no longer accepted, and a renewal can cure that. A dropped connection says
// nothing about the token, so the network error is returned and the refresh token is not used.
TEST(MicrosoftRenewalTest, ProfileFailureOfAKeptTokenRenewsUnlessTheNetworkIsDown) {
  constexpr std::int64_t kNow = 1'700'000'000;
  const auto access = jwt_with({{"exp", kNow + 9 * 3600}});
  {
    FakeSignInServices services;  // the profile refuses the stored token with 401
    const auto result = refresh_if_needed(services.endpoints(), access, services.ms_refresh, kNow);
    ASSERT_TRUE(result.has_value()) << result.error().code;
    EXPECT_EQ(result->accessToken, "mc-access-secret");
    EXPECT_EQ(services.identity.request_count(), 1U);
  }
  {
    FakeSignInServices services;
    services.script("/minecraft/profile", dropped_connection());
    const auto result = refresh_if_needed(services.endpoints(), access, services.ms_refresh, kNow);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "login.network");
    EXPECT_EQ(services.identity.request_count(), 0U);
    expect_no_secret(result.error());
  }
}

TEST(MicrosoftRenewalTest, SameAccountByUuidOrElseByName) {
  struct Case {
    std::optional<AccountIdentity> stored;
    std::string renewed_name;
    std::string renewed_uuid;
    bool same;
  };
  // Uuids are compared without regard to dashes or case, and a match allows a changed name. The
  // name, also compared without case, counts only when the stored uuid is not valid, such as "0".
  // In the fourth row the stored uuid is valid and the new one has 33 digits, so the equal names
  // do not help. With nothing stored, any account is accepted.
  const std::vector<Case> cases = {
      {std::nullopt, "Alex", "ffffffffffffffffffffffffffffffff", true},
      {AccountIdentity{"Steve", "01234567-89ab-cdef-0123-456789abcdef"}, "Renamed", "0123456789ABCDEF0123456789ABCDEF",
       true},
      {AccountIdentity{"Steve", "0123456789abcdef0123456789abcdef"}, "Steve", "fedcba9876543210fedcba9876543210",
       false},
      {AccountIdentity{"Steve", "0123456789abcdef0123456789abcdef"}, "Steve", "0123456789abcdef0123456789abcdef0",
       false},
      {AccountIdentity{"Steve", "0"}, "sTEVE", "anything", true},
      {AccountIdentity{"Steve", "not-a-uuid"}, "Alex", "0123456789abcdef0123456789abcdef", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored->uuid : "none");
    const SignInResult renewed{c.renewed_name, c.renewed_uuid, "r", "a", std::nullopt};
    const auto checked = check_same_account(c.stored, renewed);
    EXPECT_EQ(checked.has_value(), c.same);
    if (!c.same) {
      // The detail names the stored account the user was expected to sign in with, not the one
      // that came back.
      EXPECT_EQ(checked.error(), core::error_text("login.accountMismatch", "Steve"));
    }
  }
}

TEST(MicrosoftAnswersTest, ActiveSkinIsTheFirstActiveEntry) {
  // The search stops at the first entry whose state is exactly "ACTIVE". If that entry has no url
  // the result is empty, and the later entry "c" is not tried. Entries that are not objects, like
  // the 7, are passed over, and a skins value that is not a list gives no skin.
  const std::vector<std::pair<json, std::optional<std::string>>> cases = {
      {json::parse(R"({"skins":[{"state":"INACTIVE","url":"a"},{"state":"ACTIVE","url":"b"}]})"), "b"},
      {json::parse(R"({"skins":[7,{"state":"ACTIVE","url":"b"},{"state":"ACTIVE","url":"c"}]})"), "b"},
      {json::parse(R"({"skins":[{"state":"ACTIVE"},{"state":"ACTIVE","url":"c"}]})"), std::nullopt},
      {json::parse(R"({"skins":[{"state":"active","url":"a"}]})"), std::nullopt},
      {json::parse(R"({"skins":{"state":"ACTIVE","url":"a"}})"), std::nullopt},
      {json::parse(R"([1])"), std::nullopt},
  };
  for (const auto& [profile, url] : cases) EXPECT_EQ(active_skin_url(profile), url) << profile.dump();
}

TEST(MicrosoftAnswersTest, FailureTextsAndFinality) {
  EXPECT_EQ(renew_failure_text("Steve", core::error_key("login.network")),
            "WARN Microsoft sign-in for Steve could not be renewed: login.network");
  EXPECT_EQ(renew_failure_text("Steve", core::error_text("login.failedGeneric", "HTTP 500")),
            "WARN Microsoft sign-in for Steve could not be renewed: login.failedGeneric (HTTP 500)");
  // The Xbox errors are recognised by the prefix "login.xbox." with its last dot, so the bare
  // prefix counts as final while "login.xbox" below does not.
  for (const auto* code : {"login.accountMismatch", "login.credentialsExpired", "login.missingCredentials",
                           "login.xbox.noProfile", "login.xbox.generic", "login.xbox."}) {
    EXPECT_TRUE(is_final_login_error(code)) << code;
  }
  for (const auto* code : {"login.network", "login.failedGeneric", "login.xbox", "io", ""}) {
    EXPECT_FALSE(is_final_login_error(code)) << code;
  }
}

TEST(MicrosoftAnswersTest, FormEncodingKeepsOnlyUnreservedBytes) {
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  // Encoding works on bytes, not characters: the last letter is two bytes in UTF-8 and becomes
  // %C3%A9. A space becomes %20 and not "+".
  EXPECT_EQ(percent_encode(" +&=/%\x7f\xc3\xa9"), "%20%2B%26%3D%2F%25%7F%C3%A9");
  const std::vector<FormField> fields = {{"b", "1 2"}, {"a", ""}, {"scope", "XboxLive.signin offline_access"}};
  // Fields keep the order given, b before a, and an empty value still writes its name and "=".
  EXPECT_EQ(encode_form(fields), "b=1%202&a=&scope=XboxLive.signin%20offline_access");
}

}  // namespace
}  // namespace tesk::accounts
