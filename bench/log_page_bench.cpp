// The game's output on the logs page of the real window: the launcher under
// WebKitWebDriver on the X display named by DISPLAY launches the test game,
// which waits on the logs page until told and then prints 100,000 lines as
// fast as it can. Measured: the time until the first and the last game line
// are shown, the CPU and PSS of the launcher and of its web process meanwhile,
// and how the page answers meanwhile: the gaps between its animation frames,
// the time a page command takes to answer and a click to another page and back
// (beside the same figures on the idle page). Then the page's rows, scrolled
// through, and "launch.log" are checked for every line in order.
//
// The floor: the same game printing the same lines straight into a pipe that
// the bench empties and drops, from its first byte to its end.
//
//   tesk_bench_log_page LAUNCHER [RUNS]   (3 unless given)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "platform/process.h"
#include "support/game_folder.h"
#include "window_driver.h"
#include "window_world.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using tesk::bench::fail;
using Clock = std::chrono::steady_clock;

// The lines are numbered from 0, so the last one carries 99999.
constexpr long kLines = 100000;
constexpr const char* kLineText = "[12:00:00] [Client thread/INFO]: Loaded chunk section";
// The logs page keeps this many lines.
constexpr std::size_t kKeptLines = 2000;

// The text the game prints for line i, without the "OUT " that stands before it on the page and in
// launch.log. The test game adds the number itself, so this must keep to its form: the text, a
// space, the number.
std::string game_line(long i) { return std::string(kLineText) + " " + std::to_string(i); }

// What runs in the page: recorders of frames and command answers, and the watch of one stream.
constexpr const char* kProbe = R"(
window.benchLogs = (() => {
  const { sleep } = window.benchPage;
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const call = (name) => fetch('/_cmd/' + name, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' });
  const stats = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : 0);
    return { count: sorted.length, median: at(0.5), p95: at(0.95), max: sorted.length ? sorted[sorted.length - 1] : 0 };
  };
  // Every animation frame's gap, and a page command asked every 100 ms, until stop().
  function record() {
    const r = { t0: performance.now(), gaps: [], commands: [], stopped: false, last: null, onFrame: null };
    const tick = (now) => {
      if (r.stopped) return;
      if (r.last !== null) r.gaps.push(now - r.last);
      r.last = now;
      if (r.onFrame) r.onFrame(now);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    (async () => {
      while (!r.stopped) {
        const begun = performance.now();
        await call('config_options');
        r.commands.push(performance.now() - begun);
        await sleep(100);
      }
    })();
    r.stop = () => {
      r.stopped = true;
      const long = r.gaps.filter((gap) => gap > 50);
      return { frames: stats(r.gaps), longFrames: long.length, longFrameMs: long.reduce((a, b) => a + b, 0), commands: stats(r.commands) };
    };
    return r;
  }
  // A click on a page's entry until that page is shown and drawn.
  async function switchTo(page) {
    const begun = performance.now();
    document.querySelector('aside.side .nav-item[data-page="' + page + '"]').click();
    while (document.documentElement.dataset.page !== page) await frame();
    await frame();
    return performance.now() - begun;
  }
  const shows = (test) => {
    const rows = document.getElementById('log').children;
    for (let i = rows.length - 1; i >= Math.max(0, rows.length - 16); i--) if (test(rows[i].textContent)) return true;
    return false;
  };
  let result = null;
  return {
    async idle(ms, done) {
      const r = record();
      await sleep(ms);
      const away = await switchTo('changelog');
      const back = await switchTo('logs');
      await sleep(300);
      done({ ...r.stop(), switches: { away, back } });
    },
    stream(firstText, lastText) {
      result = null;
      const r = record();
      let firstAt = null;
      let lastAt = null;
      r.onFrame = (now) => {
        if (firstAt === null && shows((text) => text.startsWith(firstText))) firstAt = now;
        if (lastAt === null && shows((text) => text === lastText)) lastAt = now;
      };
      (async () => {
        while (firstAt === null) await frame();
        await sleep(300);
        const during = lastAt === null;
        const away = await switchTo('changelog');
        const back = await switchTo('logs');
        while (lastAt === null) await frame();
        result = { firstLine: firstAt - r.t0, lastLine: lastAt - r.t0, ...r.stop(), switches: { away, back, during } };
      })().catch((error) => (result = { error: String(error) }));
      return true;
    },
    result: () => result,
    // Every kept row in order. The box draws the rows near its view only, so it is
    // scrolled through from the top, each row taken by where it stands, and left at its end.
    async rows(done) {
      const box = document.getElementById('log');
      const byTop = new Map();
      const drawn = (y) => [...box.children].some((row) => row.offsetTop <= y && row.offsetTop + row.offsetHeight > y);
      for (let top = 0; ; top += box.clientHeight / 2) {
        box.scrollTop = top;
        for (let i = 0; i < 300 && !(drawn(box.scrollTop + 15) && drawn(box.scrollTop + box.clientHeight - 17)); i++) await frame();
        for (const row of box.children) byTop.set(row.offsetTop, row.textContent);
        if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) break;
      }
      box.scrollTop = box.scrollHeight;
      await frame();
      done([...byTop].sort((a, b) => a[0] - b[0]).map(([, text]) => text));
    },
  };
})();
return true;
)";

// The floor: the game's lines into a pipe that is emptied and dropped, from the first byte to the end.
double reference_seconds(const fs::path& folder) {
  // The extra "out:first" line comes ahead of the numbered ones and sets the clock off, so the
  // start of the game's process is not part of the floor.
  const auto arguments =
      tesk::test::test_game_arguments({"out:first", "lines:" + std::to_string(kLines) + ":" + kLineText});
  auto child = tesk::platform::spawn_process({tesk::test::test_game_java(), arguments, folder});
  if (!child) fail("cannot start the test game: " + child.error().message());
  auto out = child->take_stdout();
  std::vector<char> buffer(64 * 1024);
  Clock::time_point first{};
  std::size_t bytes = 0;
  while (true) {
    // A read error and the end of the pipe both end the loop.
    const auto got = out.read(buffer);
    if (!got || *got == 0) break;
    // The clock starts once the first piece has arrived, not when the process is started.
    if (bytes == 0) first = Clock::now();
    bytes += *got;
  }
  // Taken before the wait below, so the time the process needs to go away after closing its output
  // is left out.
  const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
  (void)child->wait();
  return seconds;
}

// CPU seconds by process name between two readings of the tree.
std::map<std::string, double> cpu_by_name(const std::map<pid_t, double>& before, const std::map<pid_t, double>& after) {
  // Processes that share a name are added up. One that started between the readings counts from
  // zero, and one that was gone by the second is not counted. For example, a process going from
  // 2.0 to 5.5 s and a new one of the same name at 1.2 s give 4.7 s.
  std::map<std::string, double> used;
  for (const auto& [pid, seconds] : after) {
    const auto earlier = before.find(pid);
    used[tesk::bench::process_name(pid)] += seconds - (earlier == before.end() ? 0.0 : earlier->second);
  }
  return used;
}

// The largest PSS of each process name while it runs, read every 250 ms.
class PssWatch {
 public:
  // Starts measuring at once on its own thread. Each name's peak is kept by itself, so the peaks
  // of two processes may come from different moments.
  explicit PssWatch(pid_t root)
      : thread_([this, root] {
          while (!stop_.load()) {
            // Each reading goes into a map of its own, outside the lock, which is held only while
            // the peaks are merged.
            std::map<std::string, double> by_name;
            (void)tesk::bench::window_pss(root, by_name);
            {
              const std::scoped_lock lock(mutex_);
              for (const auto& [name, megabytes] : by_name) peak_[name] = std::max(peak_[name], megabytes);
            }
            std::this_thread::sleep_for(250ms);
          }
        }) {}
  // A std::thread destroyed while still joinable ends the program, so the thread is joined here
  // too when an exception leaves stream() before it calls finish().
  ~PssWatch() { finish(); }
  PssWatch(const PssWatch&) = delete;
  PssWatch& operator=(const PssWatch&) = delete;

  // Stops the thread and gives the peaks. It may wait for the rest of a 250 ms pause and a reading
  // under way. A second call, such as the destructor's, finds nothing to join.
  std::map<std::string, double> finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    const std::scoped_lock lock(mutex_);
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, double> peak_;
  // Must stay the last member: members are set up in the order they are declared, and the thread
  // uses the flag, the mutex and the map from its first moment.
  std::thread thread_;
};

// Whether the game lines among the rows run on one by one up to the last line.
bool rows_complete(const std::vector<std::string>& rows) {
  const std::string prefix = std::string("OUT ") + kLineText + " ";
  long expected = -1;
  bool after = false;
  for (const auto& row : rows) {
    if (!row.starts_with(prefix)) {
      after = expected >= 0;  // the launcher's own lines come only after the game's
      continue;
    }
    const long number = std::atol(row.c_str() + prefix.size());
    // Fails on a gap, a repeat or a swap, and on a game line that follows one of the launcher's
    // own.
    if (after || (expected >= 0 && number != expected)) return false;
    expected = number + 1;
  }
  // A full page is required as well, so an unbroken run of too few rows does not pass.
  return rows.size() == kKeptLines && expected == kLines;
}

// Whether launch.log holds every game line once, in order.
bool log_file_complete(const fs::path& log) {
  std::ifstream in(log);
  long next = 0;
  const std::string prefix = "OUT ";
  for (std::string line; std::getline(in, line);) {
    // Passes over the launcher's own lines and the game's "waiting", which lack the time stamp.
    if (!line.starts_with(prefix + "[12:00:00]")) continue;
    if (line != prefix + game_line(next)) return false;
    ++next;
  }
  return next == kLines;
}

// What one streamed launch gave. Times are in seconds: first_line and last_line by the page's
// clock, wall by the bench's own. The two PSS maps are in megabytes and cpu in CPU seconds, by
// process name.
struct Figures {
  double first_line = 0;
  double last_line = 0;
  double wall = 0;
  std::map<std::string, double> cpu;
  std::map<std::string, double> pss_before;
  std::map<std::string, double> pss_peak;
  // Stays null until the page has handed over its result, which is how stream() tells that time
  // ran out.
  json page;
  bool complete = false;
};

// Drives one window through the steps of a run, in the order load, launch, idle, stream: the idle
// figures need the game still waiting, and stream() is what lets it go on. The session and the
// driver are only referred to and must outlive this object.
class LogRun {
 public:
  LogRun(tesk::test::WebDriverSession& session, const tesk::test::WebDriverProcess& driver, const fs::path& root)
      : session_(session), driver_(driver), root_(root) {}

  void load() {
    // The helpers come first because the probe takes sleep from window.benchPage as soon as it is
    // evaluated.
    tesk::bench::load_page_helpers(session_);
    const auto loaded = session_.execute(kProbe);
    if (!loaded) fail("the probe: " + loaded.error());
  }

  // Runs a script that is an expression giving a promise. Success answers true and a rejection
  // answers the error's text, so comparing with true catches both a failed call and a failed step.
  void step(const std::string& script) {
    const auto answer = session_.execute_async(script + ".then(() => done(true), (error) => done(String(error)));");
    if (!answer || *answer != true) fail(script + ": " + (answer ? answer->dump() : answer.error()));
  }

  void wait_for(const std::string& what, const std::string& condition, std::chrono::seconds limit) {
    if (tesk::bench::page_condition_within(session_, condition, limit)) return;
    fail(what + ": not within " + std::to_string(limit.count()) + " s");
  }

  // A launch from the home page, on the logs page once the game runs (and waits).
  void launch() {
    // A file left by the run before would let the game print at once, before the idle page is
    // measured. On the first run there is nothing to remove, which is no error.
    fs::remove(go_file());
    step("benchPage.goTo('home').then(() => benchPage.click('.dock-main'))");
    wait_for("the game running", "document.documentElement.dataset.dock === 'run'", 180s);
    step("benchPage.goTo('logs')");
    std::this_thread::sleep_for(1s);
  }

  // Watches the page for 3 s and then through a click away and back, while the game prints
  // nothing. These are the figures to hold the streaming ones against.
  json idle() {
    const auto answer = session_.execute_async("benchLogs.idle(3000, done);");
    if (!answer) fail("the idle page: " + answer.error());
    return *answer;
  }

  // Takes the readings from before, sets the page watching, and only then lets the game print, so
  // the first line cannot slip by unseen. Afterwards it waits for the game's end and checks what
  // the page and the log hold.
  Figures stream() {
    Figures figures;
    std::map<std::string, double> before;
    (void)tesk::bench::window_pss(driver_.pid(), before);
    figures.pss_before = before;
    const auto cpu_before = tesk::bench::cpu_seconds(driver_.pid());
    PssWatch watch(driver_.pid());
    const auto started =
        session_.execute("return benchLogs.stream(arguments[0], arguments[1]);",
                         json::array({std::string("OUT ") + kLineText, std::string("OUT ") + game_line(kLines - 1)}));
    if (!started) fail("the watch: " + started.error());
    const auto begun = Clock::now();
    // The temporary stream closes at the end of the statement, which puts the file in place at
    // once.
    std::ofstream(go_file()) << "go\n";
    const auto deadline = begun + 600s;
    while (Clock::now() < deadline) {
      // A call that fails here is not fatal; it is asked again until the deadline.
      const auto result = session_.execute("return benchLogs.result();");
      if (result && !result->is_null()) {
        figures.page = *result;
        break;
      }
      std::this_thread::sleep_for(500ms);
    }
    // Up to half a second of polling is part of wall. The CPU is read right after it, so the two
    // cover nearly the same span and can be divided into cores.
    figures.wall = std::chrono::duration<double>(Clock::now() - begun).count();
    figures.cpu = cpu_by_name(cpu_before, tesk::bench::cpu_seconds(driver_.pid()));
    figures.pss_peak = watch.finish();
    if (figures.page.is_null()) fail("the last line was not shown within 600 s");
    if (figures.page.contains("error")) fail("the watch: " + figures.page["error"].dump());
    // The page gives milliseconds counted from the start of its recorder, which is shortly before
    // the go file is written. The polling above does not blur them.
    figures.first_line = figures.page["firstLine"].get<double>() / 1000;
    figures.last_line = figures.page["lastLine"].get<double>() / 1000;

    // The rows and the log are read only once the game has ended, and the next launch needs the
    // dock out of 'run' too: otherwise its own wait for 'run' would be met at once.
    wait_for("the game ended", "document.documentElement.dataset.dock !== 'run'", 180s);
    std::this_thread::sleep_for(500ms);
    const auto rows = session_.execute_async("benchLogs.rows(done);");
    if (!rows) fail("the rows: " + rows.error());
    // The log is read only when the rows have passed.
    figures.complete = rows_complete(rows->get<std::vector<std::string>>()) &&
                       log_file_complete(root_ / "data" / "logs" / "launch.log");
    return figures;
  }

 private:
  // The file that the "wait-for:go" step in test-game.txt waits for.
  [[nodiscard]] fs::path go_file() const { return root_ / "game" / "go"; }

  tesk::test::WebDriverSession& session_;
  const tesk::test::WebDriverProcess& driver_;
  fs::path root_;
};

// A name without a process counts as 0, so a reading that lacks one still prints.
double of(const std::map<std::string, double>& by_name, const std::string& name) {
  const auto found = by_name.find(name);
  return found == by_name.end() ? 0.0 : found->second;
}

// Prints the figures of idle() or of a stream. Only a stream carries "during"; it is false when
// the last line was already shown before the page was switched, and those switch times then do not
// speak for a busy page.
void print_page(const char* when, const json& page) {
  const auto& frames = page["frames"];
  const auto& commands = page["commands"];
  std::printf(
      "  %-7s frames: median gap %.0f ms, p95 %.0f, longest %.0f, %d over 50 ms (%.0f ms in all); "
      "command answers: median %.0f ms, p95 %.0f, longest %.0f (%d); page switch %.0f ms, back %.0f ms%s\n",
      when, frames["median"].get<double>(), frames["p95"].get<double>(), frames["max"].get<double>(),
      page["longFrames"].get<int>(), page["longFrameMs"].get<double>(), commands["median"].get<double>(),
      commands["p95"].get<double>(), commands["max"].get<double>(), commands["count"].get<int>(),
      page["switches"]["away"].get<double>(), page["switches"]["back"].get<double>(),
      page["switches"].value("during", true) ? "" : " (after the last line)");
}

// Both names must equal what process_name() gives. A launcher under another name would show as 0
// in every figure.
constexpr const char* kLauncher = "tesk-launcher";
constexpr const char* kWebProcess = "WebKitWebProces";  // the kernel keeps 15 characters

}  // namespace

int log_page_main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LAUNCHER [RUNS]\n", argv[0]);
    return 2;
  }
  // A RUNS of 0 or one that is no number becomes 1, so the medians always have a value.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (std::getenv("DISPLAY") == nullptr) fail("no X display (run under xvfb-run)");
  // Line buffering shows each run's figures as they come, also when the output goes to a file or a
  // pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  tesk::bench::WindowWorld world;
  tesk::bench::ClosedPort closed;
  tesk::test::lay_out_game_folder(world.game());

  std::vector<double> floors;
  // Measured before the window is started, so that the launcher and its web process take no CPU
  // from the floor.
  for (int run = 0; run < runs; ++run) floors.push_back(reference_seconds(world.game()));

  // The game's script for the launches. It prints the same count and text as the floor and as the
  // checks expect, so all three take them from the same constants.
  std::ofstream(world.game() / "test-game.txt")
      << "out:waiting\nwait-for:go\nlines:" << kLines << ":" << kLineText << "\nexit:0\n";
  tesk::bench::GameHost host(world.game());
  const auto extra = tesk::bench::window_environment(world, closed, host);

  const fs::path root = world.home().parent_path();
  tesk::test::WebDriverProcess driver(root, extra);
  if (!driver.failure().empty()) fail(driver.failure());
  auto started = tesk::test::WebDriverSession::start(driver, argv[1], {"--automation"});
  if (!started) fail(started.error() + "\n" + driver.log());
  // The session belongs to started, which must stay in scope as long as this reference is used.
  auto& session = **started;
  if (!tesk::bench::page_ready(session)) fail("the page did not start\n" + driver.log());
  tesk::bench::prepare_player(session, driver);

  LogRun run(session, driver, root);
  std::printf("log page: %ld game lines (\"%s\") into the logs page of the real window, load average %.1f\n", kLines,
              game_line(kLines - 1).c_str(), tesk::bench::load_average());
  std::vector<double> firsts;
  std::vector<double> lasts;
  std::vector<double> launcher_cores;
  std::vector<double> web_cores;
  bool complete = true;
  for (int i = 0; i < runs; ++i) {
    // The same window serves all runs; the helpers and the probe are put into the page afresh for
    // each.
    run.load();
    run.launch();
    const json idle = run.idle();
    const Figures figures = run.stream();
    const double span = figures.last_line;
    firsts.push_back(figures.first_line);
    lasts.push_back(figures.last_line);
    // CPU seconds over elapsed seconds: 6 s of CPU in 4 s is 1.5 cores.
    launcher_cores.push_back(of(figures.cpu, kLauncher) / figures.wall);
    web_cores.push_back(of(figures.cpu, kWebProcess) / figures.wall);
    // One bad run is enough to make the exit code 1, whatever the others give.
    complete = complete && figures.complete;
    std::printf("run %d: first line shown after %.2f s, last after %.2f s (%.0f lines/s); %s\n", i + 1,
                figures.first_line, span, static_cast<double>(kLines) / span,
                figures.complete ? "every line in order" : "LINES MISSING OR OUT OF ORDER");
    std::printf(
        "  CPU over %.1f s: launcher %.1f s, web process %.1f s; "
        "PSS launcher %.0f -> %.0f MB, web process %.0f -> %.0f MB (largest while it ran)\n",
        figures.wall, of(figures.cpu, kLauncher), of(figures.cpu, kWebProcess), of(figures.pss_before, kLauncher),
        of(figures.pss_peak, kLauncher), of(figures.pss_before, kWebProcess), of(figures.pss_peak, kWebProcess));
    print_page("idle", idle);
    print_page("stream", figures.page);
  }
  const double floor = tesk::bench::median(floors);
  // The last line's time stands for the page as a whole, as the floor also runs to the end of the
  // output. With 4 s against a floor of 0.5 s the ratio is 8.
  const double ours = tesk::bench::median(lasts);
  std::printf(
      "medians of %d: last line shown after %.2f s, first after %.2f s; launcher %.2f cores, web process %.2f "
      "cores\n",
      runs, ours, tesk::bench::median(firsts), tesk::bench::median(launcher_cores), tesk::bench::median(web_cores));
  std::printf("  the game's lines into a dropped pipe: %.2f s; ratio %.2fx\n", floor, ours / floor);
  std::printf("load average %.1f\n", tesk::bench::load_average());
  // Only the completeness of the lines decides the exit code; slow figures do not fail the bench.
  return complete ? 0 : 1;
}

// Catching here makes sure the stack is unwound, so the destructors of the session, the driver and
// the test world run before the program ends with 1.
int main(int argc, char** argv) {
  try {
    return log_page_main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "log page: %s\n", error.what());
    return 1;
  }
}
