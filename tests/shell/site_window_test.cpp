// The site window in the real shell, in this process: WebKit loads the
// loopback site, whose page reads the launcher's object and sends the window
// back with the outcome; the link flow then runs against the online-service
// fake. Links to other sites go to the desktop's opener, recorded here.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "accounts/store.h"
#include "capes/online.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "core/text.h"
#include "fakes/online/online_fake.h"
#include "fakes/site_fake.h"
#include "launcher/assembly.h"
#include "shell/outside_window.h"
#include "shell/shell.h"
#include "support/polling.h"
#include "support/sign_in_env.h"
#include "support/temp_dir.h"

namespace tesk::shell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The account in SetUp stores this same id without dashes, while the fake service and the page's
// report use the dashed form, so the two literals must change together.
constexpr const char* kUuid = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
constexpr const char* kToken = "steve-game-token";

// The shell lives in this process, so its windows and page loads advance only while the test runs
// the main loop. Each round first handles what is pending and then tests the condition; the result
// is false if the limit passes first.
bool pump_until(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
  return test::wait_until(
      [&] {
        // FALSE means do not block: the inner loop ends as soon as nothing is ready, so the
        // condition and the limit are still checked while GTK is idle.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return condition();
      },
      limit);
}

// The shell's desktop services, with links to other sites recorded instead of opened.
class RecordingOpener final : public core::AppHandle {
 public:
  explicit RecordingOpener(core::AppHandle& shell) : shell_(shell) {}
  core::EventSink& events() override { return shell_.events(); }
  // Answers success without opening anything, so the caller carries on as if the desktop had taken
  // the link.
  std::expected<void, core::OpenError> open_url(const std::string& url) override {
    const std::scoped_lock lock(mutex_);
    opened_.push_back(url);
    return {};
  }
  void set_taskbar_progress(core::TaskbarProgress progress) override { shell_.set_taskbar_progress(progress); }
  core::SiteWindows* site_windows() override { return shell_.site_windows(); }
  // Returns a copy made under the lock, so a test can compare it while open_url may still add to
  // the list.
  std::vector<std::string> opened() const {
    const std::scoped_lock lock(mutex_);
    return opened_;
  }

 private:
  core::AppHandle& shell_;
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// Finds the window by its exact title, or answers null. The pointer is borrowed and goes stale
// once the window closes, so tests call this afresh each time.
GtkWindow* site_window() {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    const char* title = gtk_window_get_title(window);
    // A toplevel may have no title, hence the null check. The two escaped bytes are the UTF-8
    // middle dot.
    if (title != nullptr && std::string(title) == "Tesk Launcher \xC2\xB7 Tesk") found = window;
  }
  // Frees the list's cells alone; the windows belong to GTK.
  g_list_free(all);
  return found;
}

class SiteWindowGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr) return;
    gtk_ready_ = gtk_init_check(nullptr, nullptr) != FALSE;
  }

  // The environment is already set here, before SetUp loads the core.
  SiteWindowGui()
      : data_env_("TESK_DATA_ROOT", (dir_ / "data").c_str()),
        home_env_("HOME", (dir_ / "home").c_str()),
        online_env_("TESK_ONLINE_URL", online_.base_url().c_str()),
        join_env_("TESK_JOIN_URL", online_.join_url().c_str()),
        site_env_("TESK_SITE_URL", (site_.base() + "/").c_str()) {}

  void SetUp() override {
    if (!gtk_ready_) GTEST_SKIP() << "no display: run under xvfb-run -a (scripts/test does)";
    online_.add_player("Steve", kUuid, kToken);
    // Starts the player unlinked, so that a later linked state can come only from the flow under
    // test.
    online_.set_linked(kUuid, false);
    core_ = launcher::load_core();
    {
      // The block releases the store's lock before the shell and the dispatcher are built on the
      // same core.
      auto store = core_->accounts->lock();
      store->current = "Steve";
      store->accounts.push_back({"Steve", "0f1e2d3c4b5a49788695a4b3c2d1e0f9", "refresh", kToken,
                                 accounts::AccountKind::Microsoft, accounts::AccountState::Online});
    }
    shell_ = std::make_unique<Shell>(ShellOptions{}, core_);
    // The dispatcher gets this wrapper instead of the shell's own handle. It keeps a reference to
    // that handle, so the shell must outlive it.
    app_ = std::make_unique<RecordingOpener>(shell_->app());
    dispatcher_ = std::make_unique<core::Dispatcher>(core_, *app_);
    launcher::register_commands(*dispatcher_);
  }

  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp has skipped, and then the core and shell are still
    // null.
    if (!gtk_ready_) return;
    dispatcher_.reset();  // finishes what still runs
    capes::close_online_session(*core_->online);
    shell_.reset();
    // The condition holds at once, so this just handles the events left over from destroying the
    // shell.
    pump_until([] { return true; });
    online_.close_sessions(false);
  }

  // Calls the command and keeps the main loop going until it answers.
  core::Reply call(const std::string& name, json args = json::object()) {
    // Shared with the callback rather than captured by reference: if the wait times out and this
    // function returns, a late answer still writes to live memory.
    auto reply = std::make_shared<std::optional<core::Reply>>();
    auto mutex = std::make_shared<std::mutex>();
    dispatcher_->dispatch(core::Call{name, std::move(args), {}}, [reply, mutex](core::Reply r) {
      const std::scoped_lock lock(*mutex);
      *reply = std::move(r);
    });
    const bool answered = pump_until([&] {
      const std::scoped_lock lock(*mutex);
      return reply->has_value();
    });
    EXPECT_TRUE(answered) << name;
    const std::scoped_lock lock(*mutex);
    return reply->value_or(core::Reply::text("no answer"));
  }

  static json body(const core::Reply& reply) { return json::parse(reply.body); }

  static inline bool gtk_ready_ = false;
  // Order matters from here on: members are built top to bottom, so the directory and the fakes
  // exist before the variables that take their paths and addresses, and are destroyed after them.
  test::TempDir dir_;
  test::ScopedEnv data_env_;
  test::ScopedEnv home_env_;
  test::online::OnlineFake online_;
  test::SiteFake site_{online_.base_url()};
  test::ScopedEnv online_env_;
  test::ScopedEnv join_env_;
  test::ScopedEnv site_env_;
  test::SignInEnv sign_in_env_;  // Steve's renewal stays on this machine
  std::shared_ptr<core::Core> core_;
  std::unique_ptr<Shell> shell_;
  std::unique_ptr<RecordingOpener> app_;
  std::unique_ptr<core::Dispatcher> dispatcher_;
};

TEST_F(SiteWindowGui, TheSiteLinksTheAccountAndLaterUnlinksIt) {
  const auto linked = call("bind_site", {{"register", false}});
  ASSERT_EQ(linked.kind, core::Reply::Kind::Value) << linked.body;
  EXPECT_EQ(body(linked)["accountHint"], "site-player");
  EXPECT_EQ(body(linked)["linked"], true);
  // The page found the object it was given, and could not change it.
  ASSERT_EQ(site_.seen().size(), 1U);
  // The site receives the report form-encoded; decoding it first lets the checks below read as
  // plain JSON.
  const std::string report = core::decode_form_component(site_.seen()[0]);
  // The two searches meet around the state value, which is left unchecked: this one ends at its
  // opening quote and the next begins at its closing quote.
  EXPECT_NE(report.find(R"({"minecraft":"Steve","purpose":"link","state":")"), std::string::npos) << report;
  EXPECT_NE(report.find(std::string(R"(","uuid":")") + kUuid + R"("}&intact=true)"), std::string::npos) << report;
  // The reply can arrive before GTK has finished closing the window, so this polls.
  EXPECT_TRUE(pump_until([] { return site_window() == nullptr; }));
  ASSERT_NE(core_->online->current(), nullptr);
  // One open session now gives the wait for zero after unlinking its meaning.
  ASSERT_EQ(online_.open_sessions(), 1U);

  const auto unlinked = call("unlink_site");
  ASSERT_EQ(unlinked.kind, core::Reply::Kind::Value) << unlinked.body;
  EXPECT_EQ(unlinked.body, R"({"unlinked":true})");
  EXPECT_EQ(core_->online->current(), nullptr);
  EXPECT_TRUE(pump_until([&] { return online_.open_sessions() == 0; }));
  EXPECT_TRUE(app_->opened().empty());
}

TEST_F(SiteWindowGui, OtherSitesGoToTheBrowserAndClosingTheWindowEndsTheWait) {
  auto reply = std::make_shared<std::optional<core::Reply>>();
  auto mutex = std::make_shared<std::mutex>();
  // Dispatched directly because call() would block until the answer, and this test has to act
  // while the command is still waiting.
  dispatcher_->dispatch(core::Call{"bind_site", json{{"register", true}}, {}}, [reply, mutex](core::Reply r) {
    const std::scoped_lock lock(*mutex);
    *reply = std::move(r);
  });
  // The page's frame from the other site loads in place; the window's own
  // visit there goes to the browser instead.
  ASSERT_TRUE(pump_until([&] { return !app_->opened().empty(); })) << "nothing reached the opener";
  EXPECT_EQ(app_->opened(), std::vector<std::string>{online_.url("/elsewhere")});
  // The frame was fetched once yet is absent from the opener's list above, which shows that it
  // loaded in place.
  EXPECT_EQ(online_.count_requests("GET", "/frame"), 1U);
  ASSERT_NE(site_window(), nullptr);
  const auto before = std::chrono::steady_clock::now();
  gtk_window_close(site_window());
  ASSERT_TRUE(pump_until([&] {
    const std::scoped_lock lock(*mutex);
    return reply->has_value();
  }));
  // Five seconds is well under the 20 that pump_until allows, so an answer that comes merely by
  // some slow timeout fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  const std::scoped_lock lock(*mutex);
  EXPECT_EQ(body(**reply)["code"], "bind.siteClosed");
  EXPECT_EQ(site_window(), nullptr);
}

// A loopback port with nothing listening (refused) or a listener that never
// answers (a load that never finishes), open for the test's length.
class DeadSite {
 public:
  // Binding to port 0 lets the kernel pick a free port, which getsockname then reads back for
  // url().
  explicit DeadSite(bool listening) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
    if (listening) {
      EXPECT_EQ(::listen(fd_, 8), 0);  // the kernel takes the connection; nobody ever reads it
    } else {
      ::close(std::exchange(fd_, -1));
    }
  }
  // Without listening the constructor has already closed the socket and left -1, so there is
  // nothing to close here.
  ~DeadSite() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  DeadSite(const DeadSite&) = delete;
  DeadSite& operator=(const DeadSite&) = delete;
  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Without the site, the window closes by itself and the call hears why, so
// the page's wait ends and it says so in its own words.
TEST_F(SiteWindowGui, ASiteThatCannotBeReachedClosesTheWindowAndEndsTheWait) {
  const DeadSite refused(false);
  // Overrides the fixture's address for this test. It is set after SetUp loaded the core, so the
  // test relies on the address being read when the command runs.
  const test::ScopedEnv site("TESK_SITE_URL", refused.url().c_str());
  const auto reply = call("bind_site", {{"register", false}});
  EXPECT_EQ(body(reply)["code"], "community.unavailable") << reply.body;
  EXPECT_TRUE(pump_until([] { return site_window() == nullptr; }));
}

TEST(OutsidePageWindows, APageThatCannotBeShownClosesItsWindowAndSaysWhy) {
  if (std::getenv("DISPLAY") == nullptr || gtk_init_check(nullptr, nullptr) == FALSE)
    GTEST_SKIP() << "no display: run under xvfb-run -a (scripts/test does)";
  // The refused case has a 30 s limit but pump_until waits 20 s, so it passes only if the refusal
  // itself closes the window. The unanswered case must end through its own 500 ms limit, with that
  // limit's fixed reason.
  const struct {
    const char* name;
    bool listening;
    std::chrono::milliseconds limit;
    std::string reason;  // empty: any reason the engine gives
  } cases[] = {
      {"refused", false, 30s, ""},
      {"never answered", true, 500ms, "no answer from the site"},
  };
  // One object serves both cases under the same window name, so the first window must be gone
  // before the second opens.
  OutsideWindows windows([] { return nullptr; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DeadSite dead(c.listening);
    std::optional<std::string> reason;
    bool gone = false;
    core::OutsidePageWindow request{"ms-login", "Tesk Launcher \xC2\xB7 Microsoft", dead.url(), 520, 680, {}, c.limit};
    // The reason is checked right after the window is gone, with no further pumping, so this must
    // have been called by then.
    request.failed = [&](const std::string& why) { reason = why; };
    ASSERT_TRUE(windows.open(request, [&] { gone = true; }).has_value());
    ASSERT_TRUE(pump_until([&] { return gone; })) << "the window stayed";
    EXPECT_FALSE(windows.is_open("ms-login"));
    ASSERT_TRUE(reason.has_value());
    if (c.reason.empty())
      EXPECT_FALSE(reason->empty());
    else
      EXPECT_EQ(*reason, c.reason);
  }
}

}  // namespace
}  // namespace tesk::shell
