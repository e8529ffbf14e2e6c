// The real window under WebKitWebDriver: the test host (Core, every command and
// the shell, as the launcher assembles them) serves the embedded page through
// its scheme, and scripts in that page use the bridge the way the page does.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "core/digest.h"
#include "fakes/loopback_http_server.h"
#include "page/embedded_files.h"
#include "shell/web_renderer.h"
#include "shell/webdriver_session.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace tesk::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// fetch() of the page's own origin, answered as {status, type, csp, cache, text}.
constexpr const char* kFetchScript = R"(
  const [path, init] = arguments;
  fetch(path, init).then(async (r) => done({
    status: r.status,
    type: r.headers.get('content-type'),
    csp: r.headers.get('content-security-policy'),
    cache: r.headers.get('cache-control'),
    text: await r.text(),
  }), (e) => done({error: String(e)}));
)";

std::string host_log_lines(const std::string& log, std::string_view prefix) {
  std::string lines;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + start, end - start);
    if (line.starts_with(prefix)) lines.append(line).push_back('\n');
    start = end + 1;
  }
  return lines;
}

// One driver, one host and one session for the whole suite: starting WebKit
// is the slow part.
class ShellWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempDir();
    if (std::getenv("DISPLAY") == nullptr) {
      setup_failure_ = new std::string("no display: run under xvfb-run -a (scripts/test does)");
      return;
    }
    driver_ = new WebDriverProcess(root_->path());
    if (!driver_->failure().empty()) {
      setup_failure_ = new std::string(driver_->failure());
      return;
    }
    auto session = WebDriverSession::start(*driver_, TESK_SHELL_TESTHOST_PATH, {"--automation"});
    if (!session) {
      setup_failure_ = new std::string(session.error() + "\n" + driver_->log());
      return;
    }
    session_ = session->release();
  }
  static void TearDownTestSuite() {
    delete session_;
    delete driver_;
    delete root_;
    delete setup_failure_;
    session_ = nullptr;
    driver_ = nullptr;
    root_ = nullptr;
    setup_failure_ = nullptr;
  }
  void SetUp() override {
    if (setup_failure_ != nullptr) GTEST_FAIL() << *setup_failure_;
  }

  static json run(std::string_view script, json args = json::array()) {
    auto value = session_->execute(script, std::move(args));
    EXPECT_TRUE(value.has_value()) << value.error() << "\n" << driver_->log();
    return value ? *value : json();
  }
  static json run_async(std::string_view script, json args = json::array()) {
    auto value = session_->execute_async(script, std::move(args));
    EXPECT_TRUE(value.has_value()) << value.error() << "\n" << driver_->log();
    return value ? *value : json();
  }
  static json fetch(std::string_view path, json init = json::object()) {
    return run_async(kFetchScript, json::array({path, std::move(init)}));
  }
  static json post_command(std::string_view name, const json& args) {
    return fetch("/_cmd/" + std::string(name),
                 {{"method", "POST"}, {"headers", {{"content-type", "application/json"}}}, {"body", args.dump()}});
  }

  static TempDir* root_;
  static WebDriverProcess* driver_;
  static WebDriverSession* session_;
  static std::string* setup_failure_;
};
TempDir* ShellWindow::root_ = nullptr;
WebDriverProcess* ShellWindow::driver_ = nullptr;
WebDriverSession* ShellWindow::session_ = nullptr;
std::string* ShellWindow::setup_failure_ = nullptr;

// The photo and the first frame's faces are preloaded while the script
// parses; the web view must use those loads, not fetch each file again.
// First in the suite: the later tests fetch the page's files themselves.
TEST_F(ShellWindow, TheFirstFramesFilesAreFetchedOnce) {
  ASSERT_TRUE(wait_until(
      [] {
        const auto rendered =
            session_->execute("const r = document.getElementById('root'); return !!r && r.childElementCount > 0;");
        return rendered && *rendered == true;
      },
      20s));
  const std::string loads = host_log_lines(driver_->log(), "testhost load: tesk://app/assets/");
  std::map<std::string, int> fetched;
  std::istringstream lines(loads);
  for (std::string line; std::getline(lines, line);)
    if (line.ends_with(".jpg") || line.ends_with(".woff2") || line.ends_with(".ttf")) ++fetched[line];
  EXPECT_GE(fetched.size(), 2U) << loads;  // the photo and at least one face
  for (const auto& [line, count] : fetched) EXPECT_EQ(count, 1) << line << "\n" << loads;
}

TEST_F(ShellWindow, PageLoadsFromTheEmbeddedFilesWithItsHeaders) {
  const auto url = session_->current_url();
  ASSERT_TRUE(url.has_value()) << url.error();
  EXPECT_EQ(*url, "tesk://app/index.html");

  // The page script ran under the policy (React filled the root) and saw the flag.
  const json page = run_async(R"(
    const until = Date.now() + 10000;
    (function poll() {
      const root = document.getElementById('root');
      if ((root && root.childElementCount > 0) || Date.now() > until)
        done({rendered: !!root && root.childElementCount > 0, flag: window.__TESK_SHELL__ ?? null,
              frozen: Object.isFrozen(window.__TESK_SHELL__), title: document.title,
              secure: window.isSecureContext && typeof crypto.randomUUID === 'function'});
      else setTimeout(poll, 20);
    })();
  )");
  EXPECT_EQ(page["rendered"], true);
  EXPECT_EQ(page["flag"], json({{"version", 1}, {"softwareGl", shell::draws_in_software()}}));
  EXPECT_EQ(page["frozen"], true);
  EXPECT_EQ(page["secure"], true);  // the scheme counts as secure

  ASSERT_FALSE(page::embedded_files().empty()) << "the build embedded no page";
  for (const auto& file : page::embedded_files()) {
    const json answer = run_async(R"(
      fetch(arguments[0]).then(async (r) => done({status: r.status, type: r.headers.get('content-type'),
        csp: r.headers.get('content-security-policy'), cache: r.headers.get('cache-control'),
        size: (await r.arrayBuffer()).byteLength}), (e) => done({error: String(e)}));
    )",
                                  json::array({file.path}));
    EXPECT_EQ(answer["status"], 200) << file.path << " " << answer.dump();
    EXPECT_EQ(answer["type"], file.content_type) << file.path;
    EXPECT_EQ(answer["csp"], page::content_security_policy()) << file.path;
    EXPECT_EQ(answer["cache"], "no-store") << file.path;
    EXPECT_EQ(answer["size"], file.size) << file.path;
  }
  const json index = fetch("/index.html");
  EXPECT_EQ(index["text"], page::embedded_file_bytes(*page::find_embedded_file("/index.html")));

  const json missing = fetch("/assets/missing.js");
  EXPECT_EQ(missing["status"], 404) << missing.dump();
  EXPECT_EQ(missing["csp"], page::content_security_policy());
}

TEST_F(ShellWindow, CommandsAnswerThroughTheBridge) {
  const json boot = fetch("/_cmd/boot", {{"method", "POST"}});
  ASSERT_EQ(boot["status"], 200) << boot.dump();
  EXPECT_EQ(boot["type"], "application/json");
  const json info = json::parse(boot["text"].get<std::string>(), nullptr, false);
  EXPECT_EQ(info["version"], std::string(build_settings::kVersion)) << boot.dump();
  EXPECT_TRUE(info.contains("config"));

  // The command's own failure, a dispatcher refusal, and a load that is no call.
  const json refused = post_command("open_url", {{"url", "http://example.com/"}});
  EXPECT_EQ(refused["status"], 400);
  EXPECT_EQ(refused["type"], "application/json");
  EXPECT_EQ(json::parse(refused["text"].get<std::string>(), nullptr, false),
            json({{"code", "open.failed"}, {"detail", nullptr}}));
  const json unknown = fetch("/_cmd/no_such_command", {{"method", "POST"}});
  EXPECT_EQ(unknown["status"], 400);
  EXPECT_EQ(unknown["text"], "Command no_such_command not found");
  // The name is percent-decoded once, as the page wrote it.
  EXPECT_EQ(fetch("/_cmd/boot%20", {{"method", "POST"}})["text"], "Command boot  not found");
  EXPECT_EQ(fetch("/_cmd/boot")["status"], 405);
}

TEST_F(ShellWindow, EventFromAWorkerThreadReachesThePage) {
  const json got = run_async(R"(
    const seen = [];
    window.addEventListener('tesk:test-event', (e) => {
      seen.push(e.detail);
      if (seen.length === 2) done({seen, reply});
    });
    let reply = null;
    const send = (n) => fetch('/_cmd/test_emit', {method: 'POST', headers: {'content-type': 'application/json'},
      body: JSON.stringify({name: 'test-event', payload: {n, text: 'ü "quoted" \u2028 </script>'}})});
    send(1).then((r) => r.json()).then((r) => { reply = r; return send(2); });
  )");
  ASSERT_TRUE(got.contains("seen")) << got.dump();
  const std::string text = "ü \"quoted\" \u2028 </script>";
  EXPECT_EQ(got["seen"], json::array({{{"n", 1}, {"text", text}}, {{"n", 2}, {"text", text}}}));
  EXPECT_EQ(got["reply"], json({{"onMainThread", false}}));
}

// The game's output comes as one event a line: a flood of them reaches the
// page whole and in order, however the shell gathers them on the way.
TEST_F(ShellWindow, AFloodOfEventsReachesThePageWholeAndInOrder) {
  constexpr int kCount = 20000;
  const json got = run_async(R"(
    const [count] = arguments;
    let next = 0;
    let wrong = null;
    window.addEventListener('tesk:test-flood', (e) => {
      if (e.detail !== next && wrong === null) wrong = {at: next, got: e.detail};
      next += 1;
      if (next === count) done({next, wrong});
    });
    fetch('/_cmd/test_emit_many', {method: 'POST', headers: {'content-type': 'application/json'},
      body: JSON.stringify({name: 'test-flood', count})});
  )",
                             json::array({kCount}));
  EXPECT_EQ(got, json({{"next", kCount}, {"wrong", nullptr}}));
}

// A check of a huge folder makes one event of many megabytes: the bridge has
// no limit of its own that would drop it.
TEST_F(ShellWindow, AnEventOfManyMebibytesReachesThePageWhole) {
  constexpr std::size_t kSize = 12 * 1024 * 1024;
  const json got = run_async(R"(
    const [size] = arguments;
    window.addEventListener('tesk:test-large', (e) => done({length: e.detail.text.length, end: e.detail.text.slice(-4)}));
    fetch('/_cmd/test_emit', {method: 'POST', headers: {'content-type': 'application/json'},
      body: JSON.stringify({name: 'test-large', payload: {text: 'x'.repeat(size - 4) + 'last'}})});
  )",
                             json::array({kSize}));
  EXPECT_EQ(got, json({{"length", kSize}, {"end", "last"}}));
}

TEST_F(ShellWindow, LargeRawBodyAndPercentEncodedNameArriveIntact) {
  constexpr std::size_t kSize = 5 * 1024 * 1024;
  std::string bytes(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>((i * 7 + (i >> 9)) & 0xFF);
  const std::string name = "Pack ü 測試 (1) #+&%.zip";

  // The bytes as the page sends a pack, and once more as the dropped File
  // itself, whose blob-backed body the shell's guard turns into bytes.
  const json got = run_async(R"(
    const [size, name] = arguments;
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 7 + (i >>> 9)) & 0xFF;
    const send = (body) => fetch('/_cmd/test_echo_body', {method: 'POST', body,
      headers: {'content-type': 'application/octet-stream', 'x-name': encodeURIComponent(name)}})
      .then(async (r) => ({status: r.status, reply: await r.json()}));
    Promise.all([send(bytes), send(new File([bytes], name))]).then(done, (e) => done({error: String(e)}));
  )",
                             json::array({kSize, name}));
  const json expected = {{"status", 200},
                         {"reply", {{"size", kSize}, {"sha256", core::sha256_hex(bytes)}, {"name", name}}}};
  EXPECT_EQ(got, json::array({expected, expected}));
}

TEST_F(ShellWindow, PolicyBlocksFetchesAndNavigationToAnotherOrigin) {
  LoopbackHttpServer server;
  server.route("GET", "/probe", FakeResponse::text(200, "reached").header("Access-Control-Allow-Origin", "*"));

  const json fetched = run_async(R"(
    fetch(arguments[0]).then(() => done('reached'), () => done('blocked'));
  )",
                                 json::array({server.url("/probe")}));
  EXPECT_EQ(fetched, "blocked");

  // A navigation and a new window, each refused before any request leaves.
  (void)run("location.href = arguments[0]; return null;", json::array({server.url("/probe")}));
  const json opened = run("return window.open(arguments[0]) === null;", json::array({server.url("/probe")}));
  EXPECT_EQ(opened, true);
  const json after = run_async("setTimeout(() => done(location.href), 200);");
  EXPECT_EQ(after, "tesk://app/index.html");
  EXPECT_EQ(server.request_count(), 0U);
}

TEST_F(ShellWindow, WindowOpsShowTheWindowAndReportItsState) {
  // The page's show: the window maps and the shell reports its state.
  // The page is told when the window is on screen (so that its loops may draw), with the maximized state.
  const json shown = run_async(R"(
    window.addEventListener('tesk:window-state', (e) => { if (e.detail.visible) done({state: e.detail}); });
    fetch('/_win/show', {method: 'POST'}).then((r) => { if (r.status !== 200) done({status: r.status}); });
  )");
  EXPECT_EQ(shown["state"]["maximized"], false) << shown.dump();
  EXPECT_EQ(shown["state"]["minimized"], false) << shown.dump();

  const json maximized = fetch("/_win/is_maximized", {{"method", "POST"}});
  EXPECT_EQ(maximized["status"], 200);
  EXPECT_EQ(maximized["text"], "false");
  EXPECT_EQ(fetch("/_win/start_drag", {{"method", "POST"}})["status"], 200);
  EXPECT_EQ(fetch("/_win/set_title", {{"method", "POST"}})["status"], 404);
  EXPECT_EQ(fetch("/_win/close")["status"], 405);  // a plain load never closes the window

  const json visible = run_async(R"(
    const until = Date.now() + 5000;
    (function poll() {
      if (document.visibilityState === 'visible' || Date.now() > until) done(document.visibilityState);
      else setTimeout(poll, 20);
    })();
  )");
  EXPECT_EQ(visible, "visible");

  const auto png = session_->screenshot_png();
  ASSERT_TRUE(png.has_value()) << png.error();
  ASSERT_GT(png->size(), 8U);
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Created at its design size; the picture is of the whole page.
  const auto be32 = [&png = *png](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  EXPECT_EQ(be32(16), 1500U);
  EXPECT_EQ(be32(20), 900U);
  std::filesystem::create_directories(TESK_SCREENSHOT_DIR);
  std::ofstream(std::filesystem::path(TESK_SCREENSHOT_DIR) / "shell-main.png", std::ios::binary) << *png;

  // Never smaller than the minimum size.
  const auto rect = session_->set_window_size(500, 300);
  ASSERT_TRUE(rect.has_value()) << rect.error();
  EXPECT_GE((*rect)["width"].get<int>(), 1000) << rect->dump();
  EXPECT_GE((*rect)["height"].get<int>(), 600) << rect->dump();
}

TEST_F(ShellWindow, TaskbarProgressReachesTheMainThreadInOrder) {
  const json got = run_async(R"(
    const seen = [];
    window.addEventListener('tesk:test-taskbar', (e) => seen.push(e.detail));
    window.addEventListener('tesk:test-end', () => done(seen), {once: true});
    const post = (name, body) => fetch('/_cmd/' + name, {method: 'POST',
      headers: {'content-type': 'application/json'}, body: JSON.stringify(body)});
    post('test_taskbar', {percents: [10, 10, 20, 20, 10]})
      .then(() => post('test_emit', {name: 'test-end', payload: null}));
  )");
  EXPECT_EQ(got, json::array({10, 10, 20, 20, 10}));
}

// Closing from the page goes through the same path as the system's close
// button: the close rule decides, and the last window's end ends the process.
TEST(ShellWindowClose, CloseAsksTheRuleAndTheLastWindowEndsTheProcess) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_FAIL() << "no display: run under xvfb-run -a (scripts/test does)";
  TempDir root;
  WebDriverProcess driver(root.path());
  ASSERT_EQ(driver.failure(), "");
  auto started = WebDriverSession::start(driver, TESK_SHELL_TESTHOST_PATH, {"--automation"});
  ASSERT_TRUE(started.has_value()) << started.error() << "\n" << driver.log();
  auto& session = **started;
  // Refused while the window was never shown.
  const auto refused = session.execute_async(R"(
    fetch('/_cmd/test_close_policy', {method: 'POST', headers: {'content-type': 'application/json'},
      body: JSON.stringify({allow: false})})
      .then(() => fetch('/_win/close', {method: 'POST'})).then((r) => done(r.status), (e) => done(String(e)));
  )");
  ASSERT_TRUE(refused.has_value()) << refused.error();
  EXPECT_EQ(*refused, 200);

  // Refused: the window and its page stay.
  const auto log_until = [&driver](std::string_view needle) {
    return wait_until([&] { return driver.log().find(needle) != std::string::npos; }, 10s);
  };
  EXPECT_TRUE(log_until("testhost: close requested: refused")) << driver.log();
  const auto still = session.execute("return location.href;");
  ASSERT_TRUE(still.has_value()) << still.error();
  EXPECT_EQ(*still, "tesk://app/index.html");

  // Allowed, now from a shown window (the desktop's own close path).
  (void)session.execute_async(R"(
    fetch('/_win/show', {method: 'POST'}).then(() => fetch('/_cmd/test_close_policy', {method: 'POST',
      headers: {'content-type': 'application/json'}, body: JSON.stringify({allow: true})}))
      .then(() => fetch('/_win/close', {method: 'POST'})).then((r) => done(r.status), (e) => done(String(e)));
  )");
  EXPECT_TRUE(log_until("testhost: exit code 0")) << driver.log();
  EXPECT_EQ(host_log_lines(driver.log(), "testhost:"),
            "testhost: close requested: refused\n"
            "testhost: close requested: allowed\n"
            "testhost: exit requested\n"
            "testhost: exit code 0\n");
}

}  // namespace
}  // namespace tesk::test
