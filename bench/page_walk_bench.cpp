// The window's memory over a long walk: the real launcher under
// WebKitWebDriver on the X display named by DISPLAY, walked as a player would
// for a number of minutes: every page from every other page (the page walk of
// the browser tests), the sheets a click opens (add an account,
// check and repair the game files), the wardrobe, and two launches of
// the test game from a game folder that a loopback host's manifest describes.
// PSS of the window's process tree is taken on the home page at the start and
// at the end, each after the page has rested, with the share of each process,
// and after every round without the rest, to show the curve.
//
//   tesk_bench_page_walk LAUNCHER [--minutes N] [--only STEP,...] [--pages PAGE,...] [--flags QUERY]
//
// --minutes is 20 unless given; --only keeps those of the steps pages, add,
// repair, wardrobe and launch, or of idle (the driver's polling alone) and
// switches (page after page without the walk's checks); --pages walks only
// those pages and --flags starts the page with those preview flags (noavatar,
// noscene, still...), so a walk can be cut down to find what grows.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/game_folder.h"
#include "window_driver.h"
#include "window_world.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

using tesk::bench::fail;
using tesk::bench::read_text;

// What runs in the page: small steps that each end in done(true) or done("why").
constexpr const char* kHelpers = R"(
window.benchWalk = (() => {
  const { sleep, shown, waitFor, click, clickText, goTo } = window.benchPage;
  const sheet = (name) => shown('section.sheet[data-m="' + name + '"]');
  async function closeSheet(name) {
    await waitFor(() => sheet(name), 'sheet ' + name);
    await sleep(800);
    sheet(name).querySelector('.sheet-x').click();
    await waitFor(() => !sheet(name), 'sheet ' + name + ' closed');
    await sleep(400);
  }
  const steps = {
    async add() {
      await goTo('home');
      await click('#accToggle');
      await click('.acc-add');
      await closeSheet('add');
    },
    async repairStart() {
      await goTo('game');
      await clickText('button.row.act', 'Check & Repair');
      await waitFor(() => sheet('repair-start'), 'sheet repair-start');
      await click('#startCheck');
    },
    async repairEnd() {
      await closeSheet('repair-result');
    },
    async wardrobe() {
      await goTo('home');
      await click('.cape-capsule');
      await waitFor(() => document.documentElement.dataset.studio === '1', 'the wardrobe');
      await sleep(2000);
      await click('#capeBack');
      await waitFor(() => document.documentElement.dataset.studio !== '1', 'the wardrobe closed');
      await sleep(800);
    },
    async launch() {
      await goTo('home');
      await click('.dock-main');
    },
    async home() {
      await goTo('home');
    },
    // Page after page for 15 s (within the driver's script limit), without the page walk's checks.
    async switches(pages) {
      const rows = [...document.querySelectorAll('aside.side .nav-item')].filter((row) => !pages.length || pages.includes(row.dataset.page));
      const end = Date.now() + 15000;
      for (let n = 0; Date.now() < end; n += 1) {
        rows[n % rows.length].click();
        await sleep(400);
      }
    },
  };
  return (name, argument, done) => steps[name](argument).then(() => done(true), (error) => done(String(error && error.message || error)));
})();
return true;
)";

class Walk {
 public:
  explicit Walk(tesk::test::WebDriverSession& session) : session_(session) {}

  void load_helpers() {
    tesk::bench::load_page_helpers(session_);
    const auto loaded = session_.execute(kHelpers);
    if (!loaded) fail("the walk's helpers: " + loaded.error());
  }

  // One step of the walk; a step that does not finish is reported and the walk goes on.
  void step(const std::string& name, const json& argument = nullptr) {
    const auto answer =
        session_.execute_async("window.benchWalk(arguments[0], arguments[1], arguments[arguments.length - 1]);",
                               json::array({name, argument}));
    ++steps_;
    if (!answer || *answer != true) {
      ++failed_[name];
      std::fprintf(stderr, "  step %s: %s\n", name.c_str(), answer ? answer->dump().c_str() : answer.error().c_str());
    }
  }

  // Waits for a condition of the page (a script's value) that a step set going.
  void wait_for(const std::string& what, const std::string& condition, std::chrono::seconds limit) {
    if (tesk::bench::page_condition_within(session_, condition, limit)) return;
    ++failed_[what];
    const auto open = session_.execute(
        "const s = [...document.querySelectorAll('section.sheet')].find((e) => e.offsetParent !== null);"
        "return [document.documentElement.dataset.dock, s ? s.dataset.m + ': ' + s.innerText.slice(0, 300) : null];");
    std::fprintf(stderr, "  %s: not within %lld s (%s)\n", what.c_str(), static_cast<long long>(limit.count()),
                 open ? open->dump().c_str() : open.error().c_str());
  }

  // The page left alone for a while, asked about its state as the long steps ask.
  void idle(std::chrono::seconds span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
      (void)session_.execute("return document.documentElement.dataset.dock === 'run';");
      std::this_thread::sleep_for(250ms);
    }
  }

  // The game's files checked; the result sheet closed.
  void repair() {
    step("repairStart");
    wait_for("repair check", "!!document.querySelector('section.sheet[data-m=\"repair-result\"]:not([hidden])')", 180s);
    step("repairEnd");
  }

  // A launch of the test game, until it has run and ended.
  void launch() {
    step("launch");
    const std::string failed = "!!document.querySelector('section.dock.failed')";
    wait_for("game running", "document.documentElement.dataset.dock === 'run' || " + failed, 180s);
    wait_for("game ended", "document.documentElement.dataset.dock !== 'run'", 180s);
    if (const auto shown = session_.execute("return " + failed + ";"); !shown || *shown == true) ++failed_["launch"];
    std::this_thread::sleep_for(2s);
  }

  // One part of the page walk (every page from every other page, over all parts).
  void pages(int part, int parts, const json& only) {
    const std::string script = read_text(TESK_PAGE_WALK_SCRIPT);
    if (script.empty()) fail("cannot read the page walk");
    const auto loaded = session_.execute(script + "\nreturn typeof window.teskPageWalk;");
    if (!loaded || *loaded != "object") fail("the page walk does not load");
    json options = {{"mode", part % 2 == 0 ? "slow" : "quick"}, {"part", part}, {"parts", parts}};
    if (!only.empty()) options["pages"] = only;
    if (!session_.execute("window.teskPageWalk.start(arguments[0]); return true;", json::array({options})))
      fail("the page walk does not start");
    const auto deadline = Clock::now() + 300s;
    while (Clock::now() < deadline) {
      const auto result = session_.execute("return window.teskPageWalk.result();");
      if (result && !result->is_null()) {
        steps_ += (*result)["steps"].get<int>();
        return;
      }
      std::this_thread::sleep_for(500ms);
    }
    ++failed_["pages"];
  }

  void report() const {
    std::printf("walked %d steps", steps_);
    for (const auto& [name, count] : failed_) std::printf(", %s failed %d times", name.c_str(), count);
    std::printf("\n");
  }

 private:
  tesk::test::WebDriverSession& session_;
  int steps_ = 0;
  std::map<std::string, int> failed_;
};

void print_sample(const char* when, const char* figure, double total, const std::map<std::string, double>& by_name) {
  std::printf("%-6s %-7s %6.0f MB:", when, figure, total);
  for (const auto& [name, megabytes] : by_name)
    if (megabytes >= 1) std::printf("  %s %.0f", name.c_str(), megabytes);
  std::printf("\n");
}

// What the page holds, to tell what grows: elements, mounted page views,
// pictures, and canvases with their drawing sizes in megapixels.
constexpr const char* kCensus = R"(
  const canvases = [...document.querySelectorAll('canvas')];
  const pixels = canvases.reduce((sum, c) => sum + c.width * c.height, 0) / 1e6;
  return {
    elements: document.getElementsByTagName('*').length,
    views: [...document.querySelectorAll('.view[data-v]')].filter((v) => v.childElementCount > 0).map((v) => v.dataset.v).join(' '),
    images: document.images.length,
    canvases: canvases.length + ' (' + pixels.toFixed(2) + ' Mpx: ' + canvases.map((c) => (c.id || c.className || 'canvas') + ' ' + c.width + 'x' + c.height).join(', ') + ')',
  };
)";

// A comma-separated list as a JSON array of its names.
json names_of(std::string_view list) {
  json names = json::array();
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (const auto name = list.substr(0, comma); !name.empty()) names.push_back(std::string(name));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return names;
}

}  // namespace

int walk_main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LAUNCHER [--minutes N] [--only STEP,...] [--pages PAGE,...] [--flags QUERY]\n",
                 argv[0]);
    return 2;
  }
  double minutes = 20.0;
  json steps = names_of("pages,add,repair,wardrobe,launch");
  json only_pages = json::array();
  std::string flags;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--minutes")
      minutes = std::atof(argv[i + 1]);
    else if (option == "--only")
      steps = names_of(argv[i + 1]);
    else if (option == "--pages")
      only_pages = names_of(argv[i + 1]);
    else if (option == "--flags")
      flags = argv[i + 1];
    else
      fail("unknown option " + std::string(option));
  }
  if (minutes <= 0) fail("--minutes takes a number of minutes above zero");
  const auto walks = [&](const char* step) { return std::find(steps.begin(), steps.end(), step) != steps.end(); };
  if (std::getenv("DISPLAY") == nullptr) fail("no X display (run under xvfb-run)");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  tesk::bench::WindowWorld world;
  tesk::bench::ClosedPort closed;
  tesk::test::lay_out_game_folder(world.game());
  std::ofstream(world.game() / "test-game.txt") << "out:a walk's game\nsleep:4000\nexit:0\n";
  tesk::bench::GameHost host(world.game());
  const auto extra = tesk::bench::window_environment(world, closed, host);

  // The driver lays out data, game and home under the world's folder, as the world does.
  tesk::test::WebDriverProcess driver(world.home().parent_path(), extra);
  if (!driver.failure().empty()) fail(driver.failure());
  auto started = tesk::test::WebDriverSession::start(driver, argv[1], {"--automation"});
  if (!started) fail(started.error() + "\n" + driver.log());
  auto& session = **started;
  if (!tesk::bench::page_ready(session)) fail("the page did not start\n" + driver.log());

  tesk::bench::prepare_player(session, driver, flags);

  Walk walk(session);
  std::vector<double> privates;
  const auto rest_and_sample = [&](const char* when) {
    walk.load_helpers();
    walk.step("home");
    std::this_thread::sleep_for(20s);
    std::map<std::string, double> by_name;
    const double total = tesk::bench::window_pss(driver.pid(), by_name);
    print_sample(when, "PSS", total, by_name);
    // Pages other processes share move PSS; the private figure shows what the window itself holds.
    std::map<std::string, double> private_by_name;
    const double own = tesk::bench::window_pss(driver.pid(), private_by_name, tesk::bench::MemoryFigure::Private);
    print_sample(when, "private", own, private_by_name);
    privates.push_back(own);
    const auto census = session.execute(kCensus);
    std::printf("       page: %s\n", census ? census->dump().c_str() : census.error().c_str());
    return total;
  };
  const double first = rest_and_sample("start");

  const auto begun = Clock::now();
  const auto span = std::chrono::duration<double, std::ratio<60>>(minutes);
  constexpr int kParts = 6;
  int launches = 0;
  for (int round = 0; round == 0 || Clock::now() - begun < span; ++round) {
    if (walks("pages")) walk.pages(round % kParts, kParts, only_pages);
    // Only the driver's questions, as the long steps ask them, on a page left alone.
    if (walks("idle")) walk.idle(30s);
    if (walks("switches")) walk.step("switches", only_pages);
    if (walks("add")) walk.step("add");
    if (walks("repair")) walk.repair();
    if (walks("wardrobe")) walk.step("wardrobe");
    // One launch at the start of the walk and one past its middle.
    if (walks("launch") && (launches == 0 || (launches == 1 && Clock::now() - begun >= span / 2))) {
      walk.launch();
      ++launches;
    }
    std::map<std::string, double> by_name;
    const double total = tesk::bench::window_pss(driver.pid(), by_name);
    std::fprintf(stderr, "  round %d done after %.1f min: PSS %.0f MB (web %.0f, launcher %.0f)\n", round + 1,
                 std::chrono::duration<double, std::ratio<60>>(Clock::now() - begun).count(), total,
                 by_name["WebKitWebProces"], by_name["tesk-launcher"]);
  }
  if (walks("launch") && launches < 2) walk.launch();

  const double last = rest_and_sample("end");
  walk.report();
  std::printf(
      "page walk over %.1f min: PSS %.0f MB at the start, %.0f MB at the end (%+.1f %%); private %.0f MB, %.0f MB "
      "(%+.1f %%)\n",
      minutes, first, last, 100.0 * (last - first) / first, privates.front(), privates.back(),
      100.0 * (privates.back() - privates.front()) / privates.front());
  return 0;
}

int main(int argc, char** argv) {
  try {
    return walk_main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "page walk: %s\n", error.what());
    return 1;
  }
}
