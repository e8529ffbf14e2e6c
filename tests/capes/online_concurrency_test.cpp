// The session under threads (these suites also run under ThreadSanitizer):
// callers waiting on one failing attempt, requests beside the keep-alive
// thread, and a launch closing the session.

#include <gtest/gtest.h>

#include <thread>

#include "accounts/store.h"
#include "capes/online_fixture.h"
#include "capes/online_request.h"
#include "core/core.h"
#include "core/events.h"
#include "support/command_fixture.h"

namespace tesk::capes {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::online::FakeHttpResponse;
using test::online::FrameScript;
using test::online::RouteCall;
using test::online::SessionScript;

class OnlineSessionConcurrency : public OnlineSessionTest {};

TEST_F(OnlineSessionConcurrency, CallersWaitingOnAFailingAttemptShareItsError) {
  // The attempt takes a while and is then refused; the second caller arrives while it runs.
  fake_.script(SessionScript{
      .delay = 1500ms,
      .challenge =
          FrameScript{FrameScript::Kind::Json, {{"type", "error"}, {"code", "RATE_LIMIT"}, {"retryAfter", 5}}, {}}});
  SessionResult<SessionHandle> first = std::unexpected(SessionError{});
  SessionResult<SessionHandle> second = std::unexpected(SessionError{});
  std::thread early([&] { first = online_session(sessions_, steve()); });
  ASSERT_TRUE(wait_for([&] { return fake_.count("handshake") == 1; }));
  std::thread late([&] { second = online_session(sessions_, steve()); });
  early.join();
  late.join();

  ASSERT_FALSE(first);
  ASSERT_FALSE(second);
  EXPECT_EQ(first.error(), second.error());
  EXPECT_EQ(first.error().kind, SessionErrorKind::RateLimited);
  EXPECT_EQ(first.error().retryAfter, 5u);
  EXPECT_EQ(fake_.count("handshake"), 1u);  // one connection for both

  // A caller that comes after the failure was recorded connects again.
  ASSERT_TRUE(connect());
  EXPECT_EQ(fake_.count("handshake"), 2u);
}

TEST_F(OnlineSessionConcurrency, RequestsRunBesideTheKeepAliveThreadAndCloses) {
  fake_.route("GET", "/v1/ok", [](const RouteCall&) { return FakeHttpResponse::json(200, {{"ok", true}}); });
  std::atomic<int> answered{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        auto answer = cape_session_request(sessions_, steve(), {.path = "/v1/ok", .limit = 100});
        if (!answer || answer->status != 200) failed = true;
        ++answered;
      }
    });
  }
  // Meanwhile pings fall due, the session is closed under the callers, and it is touched.
  std::thread churn([&] {
    while (answered.load() < 60) {
      clock_->advance(31s);
      if (auto current = sessions_.current()) touch_session(*current);
      close_online_session(sessions_);
      std::this_thread::sleep_for(5ms);
    }
  });
  for (auto& caller : callers) caller.join();
  churn.join();
  EXPECT_FALSE(failed.load());
  EXPECT_EQ(fake_.count_requests("GET", "/v1/ok"), 60u);
}

// The launch road ends the session before it does anything else.
class OnlineLaunchConcurrency : public test::CommandFixture {
 protected:
  OnlineLaunchConcurrency()
      : online_env_("TESK_ONLINE_URL", fake_.base_url().c_str()),
        join_env_("TESK_JOIN_URL", fake_.join_url().c_str()),
        manifest_env_("TESK_GAME_MANIFEST_URL", fake_.url("/no-manifest.json").c_str()) {}

  test::online::OnlineFake fake_;
  test::ScopedEnv online_env_;
  test::ScopedEnv join_env_;
  test::ScopedEnv manifest_env_;
};

TEST_F(OnlineLaunchConcurrency, ALaunchClosesTheSession) {
  {
    auto accounts = core_->accounts->lock();
    ASSERT_TRUE(accounts::add_offline_entry(*accounts, "Steve"));
  }
  auto session = online_session(*core_->online, steve());
  ASSERT_TRUE(session) << session.error().reason;
  ASSERT_TRUE((*session)->alive());

  const auto reply = call("start_launch", json{{"server", nullptr}});
  ASSERT_EQ(reply.kind, core::Reply::Kind::Value) << reply.body;
  ASSERT_TRUE(test::wait_until([&] { return !(*session)->alive(); }, 20s));
  EXPECT_TRUE((*session)->stopped());
  EXPECT_FALSE(core_->online->current());
  ASSERT_TRUE(test::wait_until([&] { return fake_.count("close") == 1; }, 20s));
  for (const auto& event : fake_.log()) {
    if (event.kind == "close") {
      EXPECT_EQ(event.body, "close frame");
    }
  }
  // The launch itself fails for want of a manifest; its thread is done once the failure is out.
  ASSERT_TRUE(test::wait_until(
      [&] {
        for (const auto& [name, payload] : app_.sink.events()) {
          if (name == core::event_names::kLaunch && json::parse(payload).value("type", "") == "failed") return true;
        }
        return false;
      },
      60s));
}

}  // namespace
}  // namespace tesk::capes
