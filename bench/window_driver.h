#pragma once
// What the benchmarks that drive the real launcher under WebKitWebDriver share:
// a loopback host serving the game folder's files and a manifest of them, the
// page's small helpers, the wait for the page, a player to play with, and PSS
// of the window's process tree.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/digest.h"
#include "fakes/loopback_http_server.h"
#include "process_figures.h"
#include "shell/webdriver_session.h"
#include "window_world.h"

namespace tesk::bench {

// Ends a run; thrown, so that the driver, the window and the folders are cleaned up on the way out.
[[noreturn]] inline void fail(const std::string& why) { throw std::runtime_error(why); }

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Serves the game folder's files and a manifest of them, as the game's file host would.
class GameHost {
 public:
  explicit GameHost(const std::filesystem::path& game) {
    namespace fs = std::filesystem;
    nlohmann::json files = nlohmann::json::array();
    // The runtime and the jars; the rest of the folder is the player's.
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
      const auto top = fs::relative(entry.path(), game).begin()->string();
      if (!entry.is_regular_file() || (top != "java" && top != "minecraft")) continue;
      const std::string path = fs::relative(entry.path(), game).generic_string();
      std::string bytes = read_text(entry.path());
      files.push_back({{"path", path},
                       {"url", path},
                       {"sha256", core::sha256_hex(bytes)},
                       {"size", bytes.size()},
                       {"executable", false}});
      host_.route("GET", "/files/" + path, test::FakeResponse::text(200, std::move(bytes)));
    }
    const nlohmann::json manifest = {{"version", "1.0.0"},
                                     {"platform", "linux-x64"},
                                     {"channel", "stable-runtime"},
                                     {"baseUrl", host_.url("/files")},
                                     {"files", files}};
    host_.route("GET", "/manifest.json", test::FakeResponse::text(200, manifest.dump()));
  }
  [[nodiscard]] std::string manifest_url() const { return host_.url("/manifest.json"); }

 private:
  test::LoopbackHttpServer host_;
};

// The driver's environment for a window in `world`: every service refused but
// the game's file host, and the desktop folders inside the world's home.
inline std::vector<std::string> window_environment(const WindowWorld& world, const ClosedPort& closed,
                                                   const GameHost& host) {
  std::vector<std::string> extra;
  for (auto& entry : refused_services(closed))
    if (!entry.starts_with("TESK_GAME_MANIFEST_URL=")) extra.push_back(std::move(entry));
  extra.push_back("TESK_GAME_MANIFEST_URL=" + host.manifest_url());
  extra.push_back("XDG_CONFIG_HOME=" + (world.home() / ".config").string());
  extra.push_back("XDG_CACHE_HOME=" + (world.home() / ".cache").string());
  extra.push_back("XDG_DATA_HOME=" + (world.home() / ".local/share").string());
  return extra;
}

// window.benchPage: what the benchmarks' page scripts build their steps from.
inline constexpr const char* kPageHelpers = R"(
window.benchPage = (() => {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const shown = (selector) => [...document.querySelectorAll(selector)].find((e) => e.offsetParent !== null && !e.closest('[hidden]'));
  async function waitFor(test, what, limit = 15000) {
    const end = Date.now() + limit;
    for (;;) {
      const found = test();
      if (found) return found;
      if (Date.now() > end) {
        const open = shown('section.sheet');
        throw new Error('never: ' + what + (open ? ' (open: ' + open.dataset.m + ': ' + open.innerText.slice(0, 300) + ')' : ''));
      }
      await sleep(50);
    }
  }
  const click = async (selector) => (await waitFor(() => shown(selector), selector)).click();
  const clickText = async (selector, text) =>
    (await waitFor(() => [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text) && e.offsetParent !== null), text)).click();
  async function goTo(page) {
    await click('aside.side .nav-item[data-page="' + page + '"]');
    await waitFor(() => document.documentElement.dataset.page === page, 'page ' + page);
    await sleep(600);
  }
  return { sleep, shown, waitFor, click, clickText, goTo };
})();
return true;
)";

inline void load_page_helpers(test::WebDriverSession& session) {
  const auto loaded = session.execute(kPageHelpers);
  if (!loaded) fail("the page helpers: " + loaded.error());
}

// Whether the page's `condition` (a script expression) turns true within
// `limit`, asked every `every`: each question is a round trip through the
// driver that the page answers, so a bench asks seldom.
inline bool page_condition_within(test::WebDriverSession& session, const std::string& condition,
                                  std::chrono::milliseconds limit,
                                  std::chrono::milliseconds every = std::chrono::milliseconds(250)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto met = session.execute("return " + condition + ";");
    if (met && *met == true) return true;
    std::this_thread::sleep_for(every);
  }
  return false;
}

// Whether the page has booted with its fonts, within 90 s.
inline bool page_ready(test::WebDriverSession& session) {
  using namespace std::chrono_literals;
  return page_condition_within(session,
                               "window.__ready === true && document.fonts.status === 'loaded' && "
                               "!!document.querySelector('#stage[data-booted]')",
                               90s, 200ms);
}

// English labels and an offline account to play with; then the page as it starts for that player.
inline void prepare_player(test::WebDriverSession& session, const test::WebDriverProcess& driver,
                           const std::string& query = {}) {
  using namespace std::chrono_literals;
  const auto prepared = session.execute_async(R"(
    const call = (name, body) => fetch('/_cmd/' + name, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) })
      .then((answer) => answer.ok ? answer.json() : Promise.reject(name + ' ' + answer.status));
    call('boot', {})
      .then(({ config }) => call('save_config', { config: { ...config, language: 'en_us' } }))
      .then(() => call('add_offline_account', { name: 'Walker', skinPath: null }))
      .then(() => done(true), (error) => done(String(error)));
  )");
  if (!prepared || *prepared != true) fail("the player's setup: " + (prepared ? prepared->dump() : prepared.error()));
  // The query (preview flags, say) when given, else the same address again.
  (void)session.execute("if (arguments[0]) location.search = arguments[0]; else location.reload(); return true;",
                        nlohmann::json::array({query}));
  std::this_thread::sleep_for(1s);
  if (!page_ready(session)) fail("the page did not start again\n" + driver.log());
}

// PSS (or private memory) of the browser and all it started (the driver itself
// left out), by process name.
inline double window_pss(pid_t driver, std::map<std::string, double>& by_name,
                         MemoryFigure figure = MemoryFigure::Proportional) {
  const double whole = memory_megabytes(driver, figure, &by_name);
  const double own = by_name["WebKitWebDriver"];
  by_name.erase("WebKitWebDriver");
  return whole - own;
}

}  // namespace tesk::bench
