// The game's output as its reader hands it to the launch log: the first two
// bytes say where the pipe cuts the rest. However it is cut, the log gets the
// same lines, and a registered secret never reaches the ring or the page.

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "game/launch/launch_log.h"
#include "game/launch/launch_state.h"
#include "game/monitor/monitor_output.h"

using namespace tesk;

namespace {

constexpr std::string_view kSecret = "s3cr3t";

class Events final : public core::EventSink {
 public:
  void emit(std::string_view, std::string payload) override { sent.push_back(std::move(payload)); }
  std::vector<std::string> sent;
};

class App final : public core::AppHandle {
 public:
  core::EventSink& events() override { return sink; }
  std::expected<void, core::OpenError> open_url(const std::string&) override { return {}; }
  void set_taskbar_progress(core::TaskbarProgress) override {}
  Events sink;
};

struct Logged {
  std::deque<game::LogLine> ring;
  std::vector<std::string> events;
};

Logged log_reads(const std::vector<std::string_view>& reads) {
  core::Guarded<game::LaunchState> launch{core::LockRank::Launch};
  game::register_launch_secret(launch, std::string(kSecret));
  App app;
  game::OutputLog log(game::OutputStream::Stdout, app, launch);
  for (const auto read : reads) log.feed(read);
  log.finish();
  return {launch.with([](game::LaunchState& state) { return state.ring; }), std::move(app.sink.sent)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto stream = fuzz::text_of(data + 2, size - 2);
  const std::size_t cut = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % (stream.size() + 1);
  const auto whole = log_reads({stream});
  const auto cut_in_two = log_reads({stream.substr(0, cut), stream.substr(cut)});
  fuzz::expect(whole.ring == cut_in_two.ring, "a cut in the stream changes no line");
  fuzz::expect(whole.events == cut_in_two.events, "a cut in the stream changes no event");
  fuzz::expect(whole.ring.size() == std::min(whole.events.size(), game::kLogRingLines),
               "the ring keeps the last lines");
  for (const auto& line : whole.ring) {
    fuzz::expect(line.text.starts_with("OUT "), "every line has its prefix");
    fuzz::expect(line.text.find(kSecret) == std::string::npos, "the secret is masked");
  }
  return 0;
}
