// The Microsoft sign-in in the real shell: window "ms-login" is a web view of
// its own that loads the authorize page from a loopback stand-in, follows its
// redirect back to the launcher's listener, and the account lands in the store.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "accounts/fake_services.h"
#include "accounts/form_encoding.h"
#include "core/text.h"
#include "shell/webdriver_session.h"
#include "support/temp_dir.h"

namespace tesk::test {
namespace {

using nlohmann::json;

std::string query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto field = query.substr(0, amp);
    const auto eq = field.find('=');
    if (eq != std::string_view::npos && field.substr(0, eq) == name)
      return core::decode_form_component(field.substr(eq + 1));
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
  }
  return "";
}

class SignInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run -a (scripts/test does)";
    // The identity service's page sends the browser straight back with a code.
    services_.identity.route("GET", "/oauth20_authorize.srf", [this](const FakeRequest& request) {
      const std::string back = query_value(request.query, "redirect_uri");
      services_.set_redirect_uri(back);
      user_agent_ = request.header("User-Agent").value_or("");
      FakeResponse answer;
      answer.status = 302;
      answer.headers.emplace_back("Location", back + "/?code=" + accounts::percent_encode(services_.code) +
                                                  "&state=" + query_value(request.query, "state"));
      return answer;
    });
    const auto endpoints = services_.endpoints();
    const json hosts = {{"identity", identity_base().value_or(endpoints.identity_base)},
                        {"userAuth", endpoints.user_auth_base},
                        {"xsts", endpoints.xsts_base},
                        {"minecraft", endpoints.minecraft_base},
                        {"textureHost", "textures.test"},
                        {"textureBase", textures_.url("")},
                        {"clientId", endpoints.client_id}};
    env_ = std::make_unique<ScopedEnv>("TESK_TESTHOST_SIGN_IN", hosts.dump().c_str());
    driver_ = std::make_unique<WebDriverProcess>(root_.path());
    ASSERT_TRUE(driver_->failure().empty()) << driver_->failure();
    auto session = WebDriverSession::start(*driver_, TESK_SHELL_TESTHOST_PATH, {"--automation"});
    ASSERT_TRUE(session.has_value()) << session.error() << "\n" << driver_->log();
    session_ = std::move(*session);
  }

  // Where the sign-in page comes from; the identity service's stand-in unless told.
  virtual std::optional<std::string> identity_base() { return std::nullopt; }

  // Asks for the sign-in as the page does and answers the command's reply.
  json sign_in() {
    const auto reply = session_->execute_async(R"(
      fetch('/_cmd/login_microsoft', {method: 'POST', headers: {'content-type': 'application/json'},
                                      body: JSON.stringify({expected: null})})
        .then(async (r) => done({status: r.status, body: await r.json()}), (e) => done({error: String(e)}));
    )");
    EXPECT_TRUE(reply.has_value()) << reply.error() << "\n" << driver_->log();
    return reply.value_or(json::object());
  }

  TempDir root_;
  accounts::FakeSignInServices services_;
  LoopbackHttpServer textures_;
  std::string user_agent_;
  std::unique_ptr<ScopedEnv> env_;
  std::unique_ptr<WebDriverProcess> driver_;
  std::unique_ptr<WebDriverSession> session_;
};

TEST_F(SignInWindow, TheBrowserEngineBringsTheCodeBackAndTheAccountIsStored) {
  const auto reply = sign_in();
  ASSERT_EQ(reply["status"], 200) << reply.dump() << "\n" << driver_->log();
  const auto& view = reply["body"];
  EXPECT_EQ(view["current"], "Steve");
  ASSERT_EQ(view["accounts"].size(), 1U) << view.dump();
  EXPECT_EQ(view["accounts"][0]["state"], "online");
  EXPECT_NE(user_agent_.find("AppleWebKit"), std::string::npos) << user_agent_;
  EXPECT_TRUE(services_.problems().empty()) << services_.problems().front();
}

// No network: the sign-in page cannot load. The window closes instead of
// showing the engine's error page, and the page hears a failure it words itself.
class SignInWindowOffline : public SignInWindow {
 protected:
  std::optional<std::string> identity_base() override {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);  // nothing listens there now: every connection is refused
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
};

TEST_F(SignInWindowOffline, ASignInPageThatCannotLoadEndsTheSignInWithANetworkFailure) {
  const auto reply = sign_in();
  EXPECT_NE(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["body"]["code"], "login.network") << reply.dump() << "\n" << driver_->log();
}

}  // namespace
}  // namespace tesk::test
