// The game's output into the launch log: 200,000 lines (one in ten carrying
// the account's token) printed by a child process through its pipe, read,
// masked and written to "launch.log", beside `cat` of the same text to a file.
// Also reports how long the child took to write everything: when that is as
// long as the reading, the child was held up by a full pipe.
// Usage: tesk_bench_log_sink [LINES]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/app_handle.h"
#include "core/core.h"
#include "game/launch/launch_log.h"
#include "game/monitor/monitor_output.h"
#include "launcher/assembly.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

class DroppedEvents final : public tesk::core::EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

class QuietApp final : public tesk::core::AppHandle {
 public:
  tesk::core::EventSink& events() override { return sink_; }
  std::expected<void, tesk::core::OpenError> open_url(const std::string&) override { return {}; }
  void set_taskbar_progress(tesk::core::TaskbarProgress) override {}

 private:
  DroppedEvents sink_;
};

constexpr const char* kToken = "eyJhbGciOiJIUzI1NiJ9.benchmark-access-token.c2lnbmF0dXJl";

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
  const fs::path work = fs::temp_directory_path() / "tesk-log-sink-bench";
  fs::remove_all(work);
  fs::create_directories(work);
  setenv("TESK_DATA_ROOT", (work / "data").c_str(), 1);

  const fs::path text = work / "game-output.txt";
  {
    std::ofstream out(text);
    for (long i = 0; i < lines; ++i) {
      if (i % 10 == 0) {
        out << "[12:00:00] [Client thread/INFO]: Session token " << kToken << " line " << i << '\n';
      } else {
        out << "[12:00:00] [Client thread/INFO]: Loaded chunk section " << i << " of the world in 3 ms\n";
      }
    }
  }
  const auto bytes = fs::file_size(text);

  auto core = tesk::launcher::load_core();
  QuietApp app;
  // Each run is a fresh launch log fed by a fresh child; the figures are medians.
  constexpr int kRuns = 5;
  std::vector<double> ours_runs;
  std::vector<double> child_runs;
  for (int run = 0; run < kRuns; ++run) {
    tesk::game::restart_launch_log(*core->launch);
    tesk::game::register_launch_secret(*core->launch, kToken);
    auto child = tesk::platform::spawn_process({"/bin/cat", {text.string()}, work});
    if (!child) {
      std::fprintf(stderr, "cannot start cat: %s\n", child.error().message().c_str());
      return 1;
    }
    auto output = child->take_stdout();
    double child_seconds = 0;
    ours_runs.push_back(tesk::bench::seconds_of([&] {
      std::thread waiter([&] { child_seconds = tesk::bench::seconds_of([&] { (void)child->wait(); }); });
      tesk::game::pipe_game_output(std::move(output), tesk::game::OutputStream::Stdout, app, *core);
      waiter.join();
    }));
    child_runs.push_back(child_seconds);
  }
  const double ours = tesk::bench::median(ours_runs);
  const double child_seconds = tesk::bench::median(child_runs);

  const std::string reference_command = "cat '" + text.string() + "' > '" + (work / "cat-copy.txt").string() + "'";
  const double reference = tesk::bench::median_of(kRuns, [&] {
    if (std::system(reference_command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", reference_command.c_str());
  });

  const auto log = tesk::game::launch_log_path();
  std::ifstream written(log);
  const std::string contents((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  const bool masked = contents.find(kToken) == std::string::npos;

  std::printf("log sink: %ld lines, %.1f MB, load average %.1f\n", lines, static_cast<double>(bytes) / 1e6,
              tesk::bench::load_average());
  std::printf("  ours (read, mask, launch.log; median of %d): %.3f s, %.0f lines/s (goal >= 1,000,000)%s\n", kRuns,
              ours, static_cast<double>(lines) / ours, masked ? "" : "  TOKEN LEFT IN THE LOG");
  std::printf("  the child finished writing after %.3f s\n", child_seconds);
  std::printf("  cat to a file (median of %d): %.3f s\n", kRuns, reference);
  fs::remove_all(work);
  return masked ? 0 : 1;
}
