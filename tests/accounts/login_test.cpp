// The Microsoft sign-in from the command to the stored account: the authorize
// page, the loopback listener answering a browser, and the chain behind it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "accounts/fake_protection.h"
#include "accounts/fake_services.h"
#include "accounts/form_encoding.h"
#include "accounts/login_redirect.h"
#include "accounts/microsoft_login.h"
#include "accounts/profile_skins.h"
#include "accounts/skins.h"
#include "accounts/store.h"
#include "accounts/token_seal.h"
#include "accounts/view.h"
#include "core/core.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/http_client.h"
#include "launcher/session_services.h"
#include "platform/loopback_socket.h"
#include "support/command_fixture.h"
#include "support/polling.h"
#include "update/update_state.h"

namespace tesk::accounts {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Kind = RedirectVerdict::Kind;

// Each row feeds one raw request to judge_redirect and checks both the verdict and the code. The
// rows pin the rules: the path must be exactly "/", the state must match with case (AB12 is not
// ab12), a blank code does not count, and an error field wins over a code in the same query. A
// request without a target, or an empty one, is NotAwaited rather than a failure, so the wait goes
// on.
TEST(LoginRedirectTest, OnlyTheAwaitedRedirectEndsTheWait) {
  const std::string state = "ab12";
  struct Case {
    std::string request;
    Kind kind;
    std::string code;
  };
  // Fields are compared after form decoding: "+" and "%20" both become a space, while "%2B"
  // becomes a plus. So M.C5+3_bf%2Fx%2By%3D yields "M.C5 3_bf/x+y=", and "%20+" yields two spaces,
  // which is a blank code. An error field ends the wait as Denied even when its value is empty.
  const std::vector<Case> cases = {
      {"GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n", Kind::NotAwaited, ""},
      {"GET /?code=abc&state=other HTTP/1.1\r\n", Kind::NotAwaited, ""},
      {"GET /?code=abc HTTP/1.1\r\n", Kind::NotAwaited, ""},
      {"GET /?code=%20+&state=ab12 HTTP/1.1\r\n", Kind::NotAwaited, ""},
      {"GET /callback?code=abc&state=ab12 HTTP/1.1\r\n", Kind::NotAwaited, ""},
      {"GET\r\n", Kind::NotAwaited, ""},
      {"", Kind::NotAwaited, ""},
      {"GET /?state=ab12&error=access_denied&code=abc HTTP/1.1\r\n", Kind::Denied, ""},
      {"GET /?state=ab12&error= HTTP/1.1\r\n", Kind::Denied, ""},
      {"GET /?code=M.C5+3_bf%2Fx%2By%3D&state=ab12 HTTP/1.1\r\n", Kind::Code, "M.C5 3_bf/x+y="},
      // Words may be split by any Unicode blank; a later field replaces an earlier one.
      {"GET\xC2\xA0/?state=zz&code=first&state=ab12&code=second\tHTTP/1.1\n", Kind::Code, "second"},
      {"GET /?code=abc&state=AB12 HTTP/1.1\r\n", Kind::NotAwaited, ""},
  };
  for (const auto& c : cases) {
    const auto verdict = judge_redirect(c.request, state);
    EXPECT_EQ(verdict.kind, c.kind) << c.request;
    EXPECT_EQ(verdict.code, c.code) << c.request;
  }
}

// The answers are compared byte for byte, so a new wording for the success page needs a new
// Content-Length too: its text is 44 bytes. NotAwaited answers 204 without a body, and browse()
// relies on that to tell whether the wait is over.
TEST(LoginRedirectTest, AnswersAndTheAuthorizeAddress) {
  EXPECT_EQ(redirect_answer(Kind::NotAwaited), "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(redirect_answer(Kind::Code),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 44\r\n"
            "Connection: close\r\n\r\nSign-in received. You can close this window.");
  EXPECT_TRUE(
      redirect_answer(Kind::Denied).ends_with("\r\n\r\nSign-in was cancelled. Return to the launcher to try again."));

  MicrosoftEndpoints endpoints;
  endpoints.client_id = "id-1";
  // The address built from the port and the constant must agree; changing only one of them breaks
  // this line.
  EXPECT_EQ(login_redirect_uri(kLoginPort), kLoginRedirectUri);
  EXPECT_EQ(authorize_url(endpoints, kLoginRedirectUri, "s0"),
            "https://login.live.com/oauth20_authorize.srf?client_id=id-1&response_type=code"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A39802&scope=XboxLive.signin%20offline_access&state=s0"
            "&prompt=select_account");
}

// Returns the decoded value of one query field, or "" when the field is absent. The name must
// follow the question mark or an "&", so "state" does not match inside "mystate=". For
// "a=1&state=s0", "&state=" is found at 3, the value starts at 3 + 7 = 10, and the result is "s0".
// For the last field the search for the next "&" gives npos, and substr cuts the resulting length
// at the end of the text.
std::string query_value(std::string_view url, std::string_view name) {
  const auto query = url.substr(url.find('?') + 1);
  const std::string key = std::string(name) + "=";
  std::size_t at = query.starts_with(key) ? 0 : query.find("&" + key);
  if (at == std::string_view::npos) return "";
  at += query.starts_with(key) && at == 0 ? key.size() : key.size() + 1;
  return core::decode_form_component(query.substr(at, query.find('&', at) - at));
}

// A failed request is recorded as a test failure but still returns a response, because gtest's
// ASSERT macros need a function that returns void.
core::HttpResponse visit(const std::string& url) {
  auto answer = core::http_client().send(core::HttpRequest{"GET", url, {}, {}});
  EXPECT_TRUE(answer.has_value()) << url;
  return answer ? *answer : core::HttpResponse{};
}

// Builds a 64x64 picture of 64 * 64 * 4 = 16384 bytes. The loop steps over whole pixels: i is the
// red byte and i + 3 the alpha byte, so each pixel is opaque dark red. Tests call this again to
// get the expected bytes, so the content must stay the same from call to call.
std::string skin_png() {
  RgbaImage image{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i] = 200, image.pixels[i + 3] = 255;
  return encode_png_rgba(image).value();
}

// Runs the real login and session commands against local fakes. browse() arms a scripted browser
// that the sign-in window sets off, fake_ plays the sign-in services, and texture_ serves the
// skin. A test calls browse() before login_microsoft; without it the sign-in waits until it is
// cancelled, its window is closed or its time runs out.
class LoginTest : public test::CommandFixture {
 protected:
  // The base setup comes first, since the lines after it use core_ and dispatcher_. The accounts
  // share protection_ with the fixture, which lets a test unseal a stored token with the same
  // object that sealed it.
  void SetUp() override {
    CommandFixture::SetUp();
    core_->accounts->lock()->protection = protection_;
    texture_.route("GET", "/skin/abc", test::FakeResponse::text(200, skin_png()));
    register_login_commands(*dispatcher_, services());
    register_session_commands(*dispatcher_, services());
  }

  // Builds a new set of services from the fixture's current members. Commands already registered
  // keep the set they were given, so a test that changes clock_ or the port has to register the
  // commands again.
  std::shared_ptr<const SessionServices> services() {
    SessionServices services;
    services.endpoints = fake_.endpoints();
    // The skin address in the fake profile names the host textures.test. With this host and the
    // base below, the download ends at texture_, which has a route for /skin/abc.
    services.endpoints.texture_host = "textures.test";
    services.endpoints.texture_base = texture_.url("");
    // The capture copies the endpoints, so it has to come after the texture fields are set, and
    // the lambda stays valid once the local services object has been moved away.
    services.refresh_skin = [endpoints = services.endpoints](std::string_view name,
                                                             const std::optional<std::string>& url) {
      refresh_account_skin(endpoints, name, url);
    };
    services.sleep = [](std::chrono::milliseconds) {};
    // Port 0 lets the system choose a free port, so a test does not depend on the fixed login port
    // being free. The redirect address is therefore known only from the window's URL.
    services.login_port = 0;
    services.login_clock = clock_;
    services.account_changed = launcher::forget_pending_update;
    return std::make_shared<const SessionServices>(std::move(services));
  }

  // A browser that asks for an icon, brings a stranger's redirect, then the
  // real one; it keeps every answer.
  void browse(std::vector<std::string> extra_queries = {}) {
    // The queries are captured by value because the lambda runs later, when the sign-in opens its
    // window and browse() has already returned.
    app_.browser = [this, extra_queries](const core::OutsidePageWindow& window) {
      const std::string state = query_value(window.url, "state");
      const std::string back = query_value(window.url, "redirect_uri");
      // The fake must learn the redirect address before the code is delivered, because the token
      // request that follows repeats that address and the port is not known beforehand.
      fake_.set_redirect_uri(back);
      std::vector<std::string> targets = {back + "/favicon.ico", back + "/?code=stolen&state=not-ours"};
      // Extra queries carry the true state and come before the real code. One that ends the wait,
      // such as error=access_denied, stops the loop, so the real code is then not sent.
      for (const auto& query : extra_queries) targets.push_back(back + "/?" + query + "&state=" + state);
      // The code contains a space, "/", "+" and "=". Sent raw, its "+" would be decoded to a space
      // and the exchange would carry a different code.
      targets.push_back(back + "/?code=" + percent_encode(fake_.code) + "&state=" + state);
      for (const auto& target : targets) {
        auto answer = visit(target);
        const std::scoped_lock lock(mutex_);
        // Status and body are joined by a space, so an answer without a body is stored as "204 "
        // with the space at its end.
        answers_.push_back(std::to_string(answer.head.status) + " " + answer.body);
        if (!answer.body.empty()) break;  // the launcher has what it waited for
      }
    };
  }

  std::string error_code(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return json::parse(reply.body).value("code", "");
  }

  // Waiting for the browser first matters: the command can return before the last answer has been
  // added to the list.
  std::vector<std::string> answers() {
    app_.wait_for_browser();
    const std::scoped_lock lock(mutex_);
    return answers_;
  }

  // Collects the named account's state from each accounts-changed event in the order sent. An
  // event whose list lacks the account adds nothing, so the size counts only events that mention
  // it.
  std::vector<std::string> event_states(const std::string& name) const {
    std::vector<std::string> states;
    for (const auto& [event, payload] : app_.sink.events()) {
      if (event != "accounts-changed") continue;
      const auto view = json::parse(payload);
      for (const auto& account : view["accounts"])
        if (account["name"] == name) states.push_back(account["state"]);
    }
    return states;
  }

  bool signing_in() { return core_->busy.lock()->signingIn; }

  std::shared_ptr<test::FakeProtection> protection_ = std::make_shared<test::FakeProtection>();
  FakeSignInServices fake_;
  LoopbackHttpServer texture_;
  core::WaitClock clock_ = core::system_wait_clock();
  // Guards answers_, which the browser callback fills and the test reads.
  std::mutex mutex_;
  std::vector<std::string> answers_;
};

TEST_F(LoginTest, AFullSignInStoresTheAccountSealedWithItsPictures) {
  browse();
  // Seeded so that the check near the end can show that a changed account drops a pending update.
  core_->update->lock()->pending = update::PendingUpdate{"9.9.9"};
  const auto view = value_of(call("login_microsoft", {{"expected", nullptr}}));

  EXPECT_EQ(view["current"], "Steve");
  ASSERT_EQ(view["accounts"].size(), 1U);
  EXPECT_EQ(view["accounts"][0]["type"], "MICROSOFT");
  EXPECT_EQ(view["accounts"][0]["state"], "online");
  EXPECT_TRUE(view["accounts"][0]["head"].get<std::string>().starts_with("data:image/png;base64,"));
  EXPECT_EQ(answers(), (std::vector<std::string>{"204 ", "204 ", "200 Sign-in received. You can close this window."}));
  EXPECT_TRUE(fake_.problems().empty()) << fake_.problems().front();

  ASSERT_EQ(app_.windows.size(), 1U);
  EXPECT_EQ(app_.windows[0].label, "ms-login");
  EXPECT_EQ(app_.windows[0].title, "Tesk Launcher \xC2\xB7 Microsoft");
  EXPECT_EQ(app_.windows[0].width, 520);
  EXPECT_EQ(app_.windows[0].height, 680);
  EXPECT_TRUE(app_.windows[0].url.starts_with(fake_.identity.url("/oauth20_authorize.srf?client_id=")));
  EXPECT_EQ(query_value(app_.windows[0].url, "state").size(), 64U);
  EXPECT_EQ(app_.closed(), std::vector<std::string>{"ms-login"});

  // The account's tokens from the fakes, such as mc-access-secret, contain the word "secret", so
  // one text search covers both the access and the refresh token.
  const auto text = core::read_file(account_file_path()).value();
  EXPECT_EQ(text.find("secret"), std::string::npos) << "a token was written in the clear";
  const auto saved = json::parse(text)["Accounts"][0];
  EXPECT_EQ(unprotect_token(*protection_, saved["Refresh Token"].get<std::string>()), fake_.issued_refresh);
  // Comparing hashes keeps a failure message short. A missing file is read as "", whose hash
  // differs from the picture's, so it fails as well.
  EXPECT_EQ(core::sha256_hex(core::read_file(*profile_skin_path("Steve")).value_or("")), core::sha256_hex(skin_png()));
  EXPECT_TRUE(std::filesystem::exists(*head_path("Steve")));

  EXPECT_EQ(event_states("Steve"), std::vector<std::string>{"online"});
  EXPECT_FALSE(signing_in());
  EXPECT_FALSE(core_->loginCancel.lock()->has_value());
  EXPECT_FALSE(core_->update->lock()->pending.has_value());

  // The page's start then checks the new account in the background, with
  // the refresh token the service issued at sign-in.
  fake_.ms_refresh = fake_.issued_refresh;
  (void)value_of(call("page_ready"));
  // Three events are the least possible here: online from the sign-in, then verifying, then the
  // result. Asserting the count first also makes the index [1] below valid.
  ASSERT_TRUE(test::wait_until([&] { return event_states("Steve").size() >= 3 && !signing_in(); }, 10s));
  EXPECT_EQ(event_states("Steve")[1], "verifying");
  EXPECT_EQ(event_states("Steve").back(), "online");
}

TEST_F(LoginTest, EveryFailureOfTheChainReachesThePageAsItsKey) {
  struct Case {
    std::string path;
    FakeResponse answer;
    std::string key;
  };
  FakeResponse dropped = FakeResponse::text(200, "{}");
  // The status would be 200, but the connection is cut before the answer is complete, so the
  // expected key is login.network and not one derived from a status.
  dropped.cut_after = 0;
  const std::vector<Case> cases = {
      {"/oauth20_token.srf", json_answer(400, {{"error", "invalid_grant"}}), "login.credentialsExpired"},
      {"/oauth20_token.srf", dropped, "login.network"},
      {"/user/authenticate", json_answer(503, json::object()), "login.failedGeneric"},
      {"/xsts/authorize", json_answer(401, {{"XErr", 2148916233}}), "login.xbox.noProfile"},
      {"/xsts/authorize", json_answer(401, {{"XErr", 2148916238}}), "login.xbox.family"},
      {"/minecraft/profile", json_answer(404, {{"error", "NOT_FOUND"}}), "login.failedGeneric"},
  };
  for (const auto& c : cases) {
    fake_.script(c.path, c.answer);
    browse();
    EXPECT_EQ(error_code(call("login_microsoft", {{"expected", nullptr}})), c.key) << c.path;
    // The rows share one fake_, so a script left in place would also answer in the next row and
    // hide the failure that row is after.
    fake_.clear_scripts();
  }
  EXPECT_TRUE(core_->accounts->lock()->accounts.empty());
}

// A denial is answered with a 200 page, not a 204, because it ends the wait just as a code does.
// The window is closed and the busy flag released, but no event is sent since no account changed.
TEST_F(LoginTest, ADeniedSignInShowsTheCancelPageAndStoresNothing) {
  browse({"error=access_denied"});
  EXPECT_EQ(error_code(call("login_microsoft", {{"expected", nullptr}})), "login.cancelledOrDenied");
  EXPECT_EQ(answers().back(), "200 Sign-in was cancelled. Return to the launcher to try again.");
  EXPECT_TRUE(core_->accounts->lock()->accounts.empty());
  EXPECT_TRUE(app_.sink.events().empty());
  EXPECT_EQ(app_.closed(), std::vector<std::string>{"ms-login"});
  EXPECT_FALSE(signing_in());
}

// "%20" decodes to a blank code, so that redirect gets a third 204 and the listener keeps waiting.
// The real code after it still completes the sign-in.
TEST_F(LoginTest, AnEmptyCodeKeepsTheWaitGoing) {
  browse({"code=%20"});
  (void)value_of(call("login_microsoft", {{"expected", nullptr}}));
  EXPECT_EQ(answers(),
            (std::vector<std::string>{"204 ", "204 ", "204 ", "200 Sign-in received. You can close this window."}));
}

TEST_F(LoginTest, CancelClosingTheWindowAndTheTimeLimitEndTheWait) {
  // No browser: the sign-in waits until something ends it.
  auto waiting = [&](std::function<void()> end) {
    core::Reply reply;
    // The command blocks until the sign-in ends, so it runs on its own thread. The reply is read
    // only after join().
    std::thread command([&] { reply = call("login_microsoft", {{"expected", nullptr}}); });
    // A value in loginCancel shows that the sign-in can now be cancelled; ending it sooner might
    // reach nothing. EXPECT lets the code go on to join() even when this fails, since destroying a
    // thread that is still joinable ends the program.
    EXPECT_TRUE(test::wait_until([&] { return core_->loginCancel.lock()->has_value(); }, 10s));
    end();
    command.join();
    EXPECT_FALSE(signing_in());
    return error_code(reply);
  };
  EXPECT_EQ(waiting([&] { (void)value_of(call("cancel_login")); }), "login.cancelled");
  EXPECT_EQ(waiting([&] { app_.close_window_by_hand(); }), "login.cancelled");

  // The test thread moves this time while the command thread reads it, hence the atomic. The
  // shared pointer keeps it alive for as long as a copy of the clock exists.
  auto now = std::make_shared<std::atomic<std::int64_t>>(0);
  clock_.now = [now] { return std::chrono::steady_clock::time_point(std::chrono::seconds(now->load())); };
  // The commands from SetUp still use the system clock; registering again hands them the one just
  // set.
  register_login_commands(*dispatcher_, services());
  // The clock jumps from 0 to 121 seconds, which is past the limit, so no real time has to pass.
  EXPECT_EQ(waiting([&] { now->store(121); }), "login.timeout");

  // Without a sign-in, cancelling does nothing.
  EXPECT_TRUE(value_of(call("cancel_login")).is_null());
  // One closed window for each of the three sign-ins above; the cancel without a sign-in adds
  // none.
  EXPECT_EQ(app_.closed().size(), 3U);
}

TEST_F(LoginTest, OneSignInAtATimeAndNoneWhileTheGameIsPrepared) {
  core::Reply first;
  std::thread command([&] { first = call("login_microsoft", {{"expected", nullptr}}); });
  ASSERT_TRUE(test::wait_until([&] { return core_->loginCancel.lock()->has_value(); }, 10s));
  EXPECT_EQ(error_code(call("login_microsoft", {{"expected", nullptr}})), "login.inProgress");
  (void)value_of(call("cancel_login"));
  command.join();
  EXPECT_EQ(error_code(first), "login.cancelled");

  core_->busy.lock()->launching = true;
  EXPECT_EQ(error_code(call("login_microsoft", {{"expected", nullptr}})), "login.gamePreparing");
  // Cleared so that the sign-in below gets as far as opening its port instead of stopping at this
  // flag.
  core_->busy.lock()->launching = false;
  EXPECT_TRUE(app_.sink.events().empty());

  // Another launcher holds the port.
  auto held = platform::LoopbackListener::open(0).value();
  // services() returns a pointer to const, so the port is changed on a copy. Opening port 0 and
  // then asking for held.port() gives a number that is certainly taken.
  SessionServices busy_port = *services();
  busy_port.login_port = held.port();
  register_login_commands(*dispatcher_, std::make_shared<const SessionServices>(busy_port));
  EXPECT_EQ(error_code(call("login_microsoft", {{"expected", nullptr}})), "login.inProgressWait");
  // The failure comes after the sign-in was admitted, so it must release the busy flag, or later
  // sign-ins would be refused.
  EXPECT_FALSE(signing_in());
}

// The stored Steve and the one who signs in share a name but not a uuid, and the uuid decides. The
// stored account keeps its uuid and is marked failed; it is not overwritten with the other
// account's data.
TEST_F(LoginTest, ReauthorizingWithAnotherAccountIsAMismatch) {
  {
    // The inner block releases this lock before the command runs, because the command needs the
    // accounts itself.
    auto accounts = core_->accounts->lock();
    accounts->accounts.push_back(
        Account{"Steve", "ffffffffffffffffffffffffffffffff", "r", "a", AccountKind::Microsoft, AccountState::Online});
    accounts->current = "Steve";
  }
  browse();
  const auto reply = call("login_microsoft", {{"expected", "Steve"}});
  EXPECT_EQ(reply.kind, core::Reply::Kind::Error);
  EXPECT_EQ(json::parse(reply.body), (json{{"code", "login.accountMismatch"}, {"detail", "Steve"}}));
  auto accounts = core_->accounts->lock();
  ASSERT_EQ(accounts->accounts.size(), 1U);
  EXPECT_EQ(accounts->accounts[0].uuid, "ffffffffffffffffffffffffffffffff");
  EXPECT_EQ(accounts->accounts[0].state, AccountState::Failed);
  accounts.unlock();
  EXPECT_EQ(event_states("Steve"), std::vector<std::string>{"failed"});
}

}  // namespace
}  // namespace tesk::accounts
