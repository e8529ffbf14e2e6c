// The page benchmark: the launcher's window beside a minimal GTK + WebKitGTK
// window, both as whole processes on the X display named by DISPLAY (Xvfb,
// software GL, no window manager). For each it measures the time from the
// start to the window mapped, the time to the first frame on screen that
// shows content (and whether the window had content the moment it mapped),
// PSS of the process and everything it started 20 s after the start, and the
// CPU that process tree uses over 10 s with the window focused, unfocused
// and minimised, and (launcher only) focused in low-spec mode. Each process's
// PSS is also split by kind of mapping (memory_kinds.h), to show where it goes.
//
// Without a window manager the bench does what one would: it moves the input
// focus between the window and a window of its own, and minimising unmaps the
// window from outside, which GDK takes for iconified.
//
// Each start gets HOME, the data and game folders of its own in a temporary
// folder and every remote service at a refused loopback port; the reference
// window picks its renderer by the launcher's rule (see page_reference.cpp).
//
//   tesk_bench_page LAUNCHER REFERENCE [RUNS]

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "memory_kinds.h"
#include "process_figures.h"
#include "window_world.h"

namespace {

namespace fs = std::filesystem;
using tesk::bench::busy_cores;
using tesk::bench::pss_megabytes;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

class Display {
 public:
  Display() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) {
      std::fprintf(stderr, "no X display (run under xvfb-run)\n");
      std::exit(2);
    }
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &mask);
    // A window of our own to take the focus away.
    decoy_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, decoy_, screen_->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    xcb_flush(connection_);
  }
  ~Display() { xcb_disconnect(connection_); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // The next top-level window mapped before the deadline.
  std::optional<xcb_window_t> wait_for_map(Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        std::optional<xcb_window_t> mapped;
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
          const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
          if (map->override_redirect == 0 && map->window != decoy_) mapped = map->window;
        }
        std::free(event);
        if (mapped) return mapped;
      }
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }

  // Distinct colours on a coarse grid over the window: 1 for an empty frame.
  int colours_shown(xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (geometry == nullptr) return 0;
    const uint16_t width = geometry->width;
    const uint16_t height = geometry->height;
    std::free(geometry);
    auto* image = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0U), nullptr);
    if (image == nullptr) return 0;
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    const int count = xcb_get_image_data_length(image) / 4;
    std::set<uint32_t> colours;
    for (int y = 0; y < height; y += 7)
      for (int x = 0; x < width; x += 7)
        if (y * width + x < count) colours.insert(pixels[y * width + x] & 0xffffff);
    std::free(image);
    return static_cast<int>(colours.size());
  }

  void focus(xcb_window_t window) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
  }
  void focus_away() {
    xcb_map_window(connection_, decoy_);
    xcb_flush(connection_);
    std::this_thread::sleep_for(50ms);
    focus(decoy_);
  }
  void minimise(xcb_window_t window) {
    xcb_unmap_window(connection_, window);
    xcb_flush(connection_);
  }

 private:
  xcb_connection_t* connection_;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t decoy_ = 0;
};

// Content is on screen once the window shows at least this many colours: text,
// a picture or the frame's panels; an empty frame shows one.
constexpr int kContentColours = 24;

struct RunFigures {
  double mapped_s = 0;
  double painted_s = 0;
  bool content_at_map = false;
  double pss_mb = 0;
  double focused = 0;
  double unfocused = 0;
  double minimised = 0;
  double load = 0;
  std::map<std::string, double> pss_by_process;
  std::map<std::string, std::map<std::string, double>> pss_kinds;  // by process, then kind of mapping
};

struct Program {
  std::string label;
  std::string path;
  bool low_spec = false;  // starts with the lowSpec setting on
};

pid_t start(const Program& program, const tesk::bench::WindowWorld& world, const tesk::bench::ClosedPort& closed) {
  const pid_t pid = fork();
  if (pid == 0) {
    world.enter(closed);
    execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(50ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void write_low_spec(const tesk::bench::WindowWorld& world) {
  fs::create_directories(world.data() / "config");
  std::ofstream(world.data() / "config" / "Config.json") << R"({"lowSpec":true})";
}

// TESK_BENCH_PAGE_START_ONLY set: only the start-up figures, for quick
// comparisons of start-up work.
bool start_only() { return std::getenv("TESK_BENCH_PAGE_START_ONLY") != nullptr; }

// One start of a program: the start-up figures, PSS at 20 s, then the idle CPU
// of each window state in turn (only the focused one in low-spec mode).
std::optional<RunFigures> run_once(Display& display, const Program& program) {
  const tesk::bench::WindowWorld world;
  const tesk::bench::ClosedPort closed;
  if (program.low_spec) write_low_spec(world);
  RunFigures figures;
  const auto started = Clock::now();
  const pid_t pid = start(program, world, closed);
  const auto window = display.wait_for_map(started + 30s);
  if (!window) {
    std::fprintf(stderr, "%s: no window within 30 s\n", program.label.c_str());
    stop(pid);
    return std::nullopt;
  }
  figures.mapped_s = seconds_since(started);
  figures.content_at_map = display.colours_shown(*window) >= kContentColours;
  while (display.colours_shown(*window) < kContentColours && Clock::now() < started + 30s)
    std::this_thread::sleep_for(5ms);
  figures.painted_s = seconds_since(started);
  if (start_only()) {
    figures.load = load_average();
    stop(pid);
    return figures;
  }
  display.focus(*window);
  std::this_thread::sleep_until(started + 20s);
  figures.pss_mb = pss_megabytes(pid, &figures.pss_by_process);
  figures.pss_kinds = tesk::bench::pss_by_kind(pid);
  figures.load = load_average();
  figures.focused = busy_cores(pid, 10s);
  if (!program.low_spec) {
    display.focus_away();
    std::this_thread::sleep_for(1s);
    figures.unfocused = busy_cores(pid, 10s);
    display.minimise(*window);
    std::this_thread::sleep_for(1s);
    figures.minimised = busy_cores(pid, 10s);
  }
  stop(pid);
  return figures;
}

struct Medians {
  std::vector<double> mapped, painted, pss, focused, unfocused, minimised, load;
  int content_at_map = 0;
  int runs = 0;
};

// One more run of the program into its figures.
void add_run(Display& display, const Program& program, int number, Medians& all) {
  const auto figures = run_once(display, program);
  if (!figures) return;
  ++all.runs;
  all.mapped.push_back(figures->mapped_s);
  all.painted.push_back(figures->painted_s);
  all.pss.push_back(figures->pss_mb);
  all.focused.push_back(figures->focused);
  all.unfocused.push_back(figures->unfocused);
  all.minimised.push_back(figures->minimised);
  all.load.push_back(figures->load);
  if (figures->content_at_map) ++all.content_at_map;
  std::fprintf(
      stderr, "  %s run %d: mapped %.2f s, content %.2f s%s, PSS %.0f MB, cores %.2f / %.2f / %.2f (load %.1f)\n",
      program.label.c_str(), number, figures->mapped_s, figures->painted_s, figures->content_at_map ? " (at map)" : "",
      figures->pss_mb, figures->focused, figures->unfocused, figures->minimised, figures->load);
  for (const auto& [name, megabytes] : figures->pss_by_process) {
    std::string kinds;
    const auto found = figures->pss_kinds.find(name);
    if (found != figures->pss_kinds.end())
      for (const auto& [kind, share] : found->second)
        if (share >= 0.5) kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(std::lround(share));
    std::fprintf(stderr, "    %-16s %6.0f MB  (%s)\n", name.c_str(), megabytes, kinds.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LAUNCHER REFERENCE [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  using tesk::bench::median;
  Display display;
  // Taken in turns, so that both sides see the same load on a shared machine.
  const Program launcher{"launcher", argv[1]};
  const Program low_spec{"launcher (low-spec)", argv[1], true};
  const Program reference{"reference window", argv[2]};
  std::vector<Medians> results(3);
  for (int i = 0; i < runs; ++i) {
    add_run(display, launcher, i + 1, results[0]);
    add_run(display, reference, i + 1, results[2]);
    add_run(display, low_spec, i + 1, results[1]);
  }
  std::printf("page (median of %d runs each, Xvfb, software GL; load = 1-min load average of this %ld-core machine)\n",
              runs, sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("%-22s %8s %9s %7s %8s %8s %9s %10s %6s\n", "", "mapped", "content", "at map", "PSS MB", "focused",
              "unfocused", "minimised", "load");
  const Program* programs[] = {&launcher, &low_spec, &reference};
  for (int i = 0; i < 3; ++i) {
    const Medians& m = results[static_cast<std::size_t>(i)];
    if (m.runs == 0) {
      std::printf("%-22s no run finished\n", programs[i]->label.c_str());
      continue;
    }
    const bool low = programs[i]->low_spec;
    std::printf("%-22s %7.2fs %8.2fs %4d/%-2d %8.0f %8.2f %9s %10s %6.1f\n", programs[i]->label.c_str(),
                median(m.mapped), median(m.painted), m.content_at_map, m.runs, median(m.pss), median(m.focused),
                low ? "-" : std::to_string(median(m.unfocused)).substr(0, 4).c_str(),
                low ? "-" : std::to_string(median(m.minimised)).substr(0, 4).c_str(), median(m.load));
  }
  std::printf("cores = CPU of the process and all it started (web, network processes) over 10 s on the home page\n");
  return 0;
}
