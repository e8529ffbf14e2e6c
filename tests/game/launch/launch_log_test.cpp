/*
 * Checks the launch log and the launch events: a line of text goes to a file, to a ring in memory
 * and to the page as an event, with secrets masked on the way. The guarded LaunchState carries the
 * ring, the secrets, the latest event and the last session, so tests read it through launch.with.
 * restart_launch_log has to run before lines reach the file, and it forgets registered secrets, so
 * they are registered after it. Single lines, bursts and parallel writers must leave file and ring
 * in one order. Progress events also move the taskbar, and a finished session is turned into JSON.
 */
#include "game/launch/launch_log.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/recording_app.h"
#include "support/temp_dir.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using Progress = core::TaskbarProgress;

// Splits at line feeds, so a log text that itself contains one would come back as two lines. A
// last line without a line feed still counts.
std::vector<std::string> file_lines(const fs::path& path) {
  std::istringstream in(test::read_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LaunchLogTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Points the launcher's data folder into the temporary one, so launch_log_path leads there and
  // each test starts without a log file.
  test::ScopedEnv data{"TESK_DATA_ROOT", (dir / "data").c_str()};
  test::RecordingApp app;
  core::Guarded<LaunchState> launch{core::LockRank::Launch};

  // Copies the ring while the lock is held, so the caller can compare it afterwards without
  // holding the lock.
  std::deque<LogLine> ring() {
    return launch.with([](LaunchState& state) { return state.ring; });
  }
};

TEST_F(LaunchLogTest, BeforeAnyLaunchLinesGoToTheRingAndThePageOnly) {
  // The token= form is masked by its pattern alone; no secret has been registered at this point.
  log_warn(app, launch, "refresh failed: token=abc");
  EXPECT_EQ(ring(), (std::deque<LogLine>{{LogClass::Warn, "WARN refresh failed: token=***"}}));
  ASSERT_EQ(app.sink.events().size(), 1U);
  EXPECT_EQ(app.sink.events()[0].first, "launch-event");
  EXPECT_EQ(app.sink.events()[0].second, R"({"type":"log","cls":"l-warn","text":"WARN refresh failed: token=***"})");
  EXPECT_FALSE(fs::exists(launch_log_path()));
  // Log lines leave the taskbar as it is.
  EXPECT_TRUE(app.taskbar.empty());
}

TEST_F(LaunchLogTest, SecretsAreMaskedEverywhereUntilTheNextLaunch) {
  restart_launch_log(launch);
  register_launch_secret(launch, "s3cr3t");
  // "0" and the empty string must be ignored as secrets. Masking "0" would spoil the two zeros at
  // the end of the command line below, and an empty text would match everywhere.
  register_launch_secret(launch, "0");
  register_launch_secret(launch, "");
  register_launch_secret(launch, "uuid-77");
  // One line with several cases: the quotes around the token vanish with it, the UUID is hidden
  // because it was registered, and a secret inside a longer word is hidden too, so xs3cr3tx
  // becomes x***x.
  append_launch_log(app, launch, LogClass::Command, "CMD java --accessToken \"s3cr3t\" --uuid uuid-77 xs3cr3tx 0 0");
  log_info(app, launch, "token=s3cr3t");

  const std::vector<std::string> expected = {"CMD java --accessToken *** --uuid *** x***x 0 0", "INFO token=***"};
  EXPECT_EQ(file_lines(launch_log_path()), expected);
  EXPECT_EQ(ring(), (std::deque<LogLine>{{LogClass::Command, expected[0]}, {LogClass::Info, expected[1]}}));
  for (const auto& [name, payload] : app.sink.events()) EXPECT_EQ(payload.find("s3cr3t"), std::string::npos);

  // The next launch empties the file, the ring, the secrets and the session,
  // but the latest progress record stays.
  publish_launch_event(app, launch, ExitedEvent{0});
  launch.with([](LaunchState& state) { state.session = Session{}; });
  restart_launch_log(launch);
  // The same text is now written in the clear, which shows that the restart dropped the secrets.
  // It also shows that the ring and the file hold nothing from before.
  log_info(app, launch, "s3cr3t");
  EXPECT_EQ(file_lines(launch_log_path()), std::vector<std::string>{"INFO s3cr3t"});
  EXPECT_EQ(ring().size(), 1U);
  launch.with([](LaunchState& state) {
    EXPECT_FALSE(state.session.has_value());
    // The log line written after the restart did not replace the stored event either, so a page
    // that asks for the latest event still gets progress and not log text.
    EXPECT_EQ(state.latest_event, LaunchEvent(ExitedEvent{0}));
  });
}

TEST_F(LaunchLogTest, RingKeepsTheLast2000LinesAndTheFileAll) {
  restart_launch_log(launch);
  // One line more than the ring holds: "INFO 1" falls out at the front and survives in the file.
  for (int i = 1; i <= 2001; ++i) log_info(app, launch, std::to_string(i));
  const auto lines = ring();
  ASSERT_EQ(lines.size(), 2000U);
  EXPECT_EQ(lines.front().text, "INFO 2");
  EXPECT_EQ(lines.back().text, "INFO 2001");
  const auto file = file_lines(launch_log_path());
  ASSERT_EQ(file.size(), 2001U);
  EXPECT_EQ(file.front(), "INFO 1");
}

TEST_F(LaunchLogTest, ABurstIsMaskedLineByLineInOneOrder) {
  restart_launch_log(launch);
  register_launch_secret(launch, "b\nc");  // two lines around a line feed are not one text
  register_launch_secret(launch, "s3cr3t");
  register_launch_secret(launch, "\xa9");  // cuts a character in two
  LogBurst burst;
  burst.add_line(LogClass::Info, "OUT ", "nothing to hide");
  burst.add_line(LogClass::Warn, "OUT ", "token=abc s3cr3t");
  // This line ends in b and the next text starts with c, so a search across the joined burst could
  // find the secret "b\nc" there. The prefix and the line border must keep the two apart, while
  // the same secret inside the next line is masked.
  burst.add_line(LogClass::Info, "OUT ", "ab");
  burst.add_line(LogClass::Info, "OUT ", "cd xb\ncx");
  // The byte e9 is no valid UTF-8 here and becomes the replacement character. Two secrets side by
  // side give two masks, hence six stars.
  burst.add_line(LogClass::Error, "ERR ", "caf\xe9 s3cr3ts3cr3t");
  // Masking comes before the UTF-8 repair. The secret takes the second byte of the character, and
  // the first byte left alone is then replaced. In the other order the cut would leave a broken
  // byte in the JSON payload.
  burst.add_line(LogClass::Info, "caf\xc3\xa9");
  append_launch_log_burst(app, launch, burst);

  const std::deque<LogLine> expected = {
      {LogClass::Info, "OUT nothing to hide"},
      {LogClass::Warn, "OUT token=*** ***"},
      {LogClass::Info, "OUT ab"},
      {LogClass::Info, "OUT cd x***x"},
      {LogClass::Error, "ERR caf\xef\xbf\xbd ******"},
      {LogClass::Info, "caf\xef\xbf\xbd***"},
  };
  EXPECT_EQ(ring(), expected);
  std::string file;
  for (const auto& line : expected) file += line.text + "\n";
  // Compares the raw bytes and not split lines, so the line feed after each entry is checked as
  // well.
  EXPECT_EQ(test::read_file(launch_log_path()), file);
  const auto events = app.sink.events();
  // A burst still sends one event per line, in the order of the burst.
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto payload = nlohmann::json::parse(events[i].second);
    EXPECT_EQ(payload["cls"], log_class_word(expected[i].cls)) << i;
    EXPECT_EQ(payload["text"], expected[i].text) << i;
  }
}

TEST_F(LaunchLogTest, ABurstLeavesTheRingItsLast2000Lines) {
  struct Case {
    int before;
    int burst;
  };
  // With room for 2000 lines, 0+2500 overfills the ring by the burst alone and leaves b501 to
  // b2500. 1999+3 drops two old lines and starts at "INFO 3", 1500+1000 drops 500, and 2000+2000
  // replaces the ring completely.
  for (const auto [before, burst_lines] : {Case{0, 2500}, Case{1999, 3}, Case{1500, 1000}, Case{2000, 2000}}) {
    // Empties the ring between the cases. No launch log was started in this test, so the lines go
    // to the ring and the page, not to a file.
    launch.with([](LaunchState& state) { state.ring.clear(); });
    for (int i = 1; i <= before; ++i) log_info(app, launch, std::to_string(i));
    LogBurst burst;
    for (int i = 1; i <= burst_lines; ++i) burst.add_line(LogClass::Info, "b" + std::to_string(i));
    append_launch_log_burst(app, launch, burst);

    std::vector<std::string> all;
    for (int i = 1; i <= before; ++i) all.push_back("INFO " + std::to_string(i));
    for (int i = 1; i <= burst_lines; ++i) all.push_back("b" + std::to_string(i));
    const auto lines = ring();
    ASSERT_EQ(lines.size(), std::min<std::size_t>(all.size(), kLogRingLines)) << before << "+" << burst_lines;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // The ring must equal the tail of everything written, so index k is shifted by the number of
      // lines dropped: 500 for 0+2500.
      ASSERT_EQ(lines[k].text, all[all.size() - lines.size() + k]) << before << "+" << burst_lines << " at " << k;
    }
  }
}

TEST(LaunchLogConcurrency, FileAndRingHoldOneOrderWithoutTornLines) {
  test::TempDir dir;
  test::ScopedEnv data("TESK_DATA_ROOT", (dir / "data").c_str());
  core::NullEventSink sink;
  // An app handle without side effects for the writers: opening a link and moving the taskbar do
  // nothing, and events go to the sink passed in, which has to outlive it.
  struct QuietApp final : core::AppHandle {
    explicit QuietApp(core::EventSink& s) : events_(s) {}
    core::EventSink& events() override { return events_; }
    std::expected<void, core::OpenError> open_url(const std::string&) override { return {}; }
    void set_taskbar_progress(Progress) override {}
    core::EventSink& events_;
  } app(sink);
  core::Guarded<LaunchState> launch{core::LockRank::Launch};
  restart_launch_log(launch);

  constexpr int kThreads = 8;
  constexpr int kLines = 10'000;
  // Long enough lines that a torn write would show.
  const std::string filler(120, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        log_info(app, launch, "w" + std::to_string(t) + " " + std::to_string(i) + " token=" + filler + " end");
      }
    });
  }
  // The file and the ring are read after all writers have ended, so no line is still on its way.
  for (auto& writer : writers) writer.join();

  const auto file = file_lines(launch_log_path());
  ASSERT_EQ(file.size(), static_cast<std::size_t>(kThreads * kLines));
  // The number expected next from each thread. Lines of different threads may mix freely, but each
  // thread's own must come as 0, 1, 2 and so on.
  std::vector<int> next(kThreads, 0);
  for (const auto& line : file) {
    int t = -1;
    int i = -1;
    // Seven characters and the terminating zero, matching the %7s below. A line run together with
    // the next would read as "endINFO" and fail the comparison with "end".
    char tail[8] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "INFO w%d %d token=*** %7s", &t, &i, tail), 3) << line;
    ASSERT_EQ(std::string(tail), "end") << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    ASSERT_EQ(i, next[t]++) << "thread " << t << " out of order";
  }
  const auto ring = launch.with([](LaunchState& state) { return state.ring; });
  ASSERT_EQ(ring.size(), kLogRingLines);
  for (std::size_t k = 0; k < ring.size(); ++k) {
    // The ring must match the last 2000 of the 80,000 file lines, so ring[0] is file[78000]. This
    // holds only if both take the lines in the same order.
    ASSERT_EQ(ring[k].text, file[file.size() - kLogRingLines + k]) << k;
  }
}

TEST_F(LaunchLogTest, PublishStoresTheEventAndMovesTheTaskbar) {
  struct Case {
    LaunchEvent event;
    // An empty optional means that no taskbar call is made, whereas Progress{} means one call that
    // sets the default state.
    std::optional<Progress> bar;  // nothing: left as it was
    std::string json;
  };
  using S = Progress::State;
  // Each stage fills its own part of the bar. Checking runs from 0 to 28, so 30 percent gives 8;
  // single downloads from 28 to 84, so 50 percent gives 56. The package download runs from 0 to 74
  // and unpacking from there to 100, so half unpacked gives 87. Values above 100 percent are
  // capped for the bar but reach the page unchanged. The huge counts would overflow if multiplied
  // by 100, and a total of zero gives the indeterminate state. A cancel clears the bar, another
  // failure turns it to the error state.
  const Case cases[] = {
      {CheckEvent{3, 10, "a.jar"}, Progress{S::Normal, 8}, R"({"type":"check","done":3,"total":10,"file":"a.jar"})"},
      {CheckEvent{20, 10, "b"}, Progress{S::Normal, 28}, R"({"type":"check","done":20,"total":10,"file":"b"})"},
      {CheckEvent{~0ULL - 1, ~0ULL, "c"}, Progress{S::Normal, 27},
       R"({"type":"check","done":18446744073709551614,"total":18446744073709551615,"file":"c"})"},
      {CheckEvent{0, 0, ""}, Progress{S::Indeterminate, 0}, R"({"type":"check","done":0,"total":0,"file":""})"},
      {DownloadEvent{50, "x.jar", 5, 10}, Progress{S::Normal, 56},
       R"({"type":"download","percent":50,"file":"x.jar","done":5,"total":10})"},
      {DownloadEvent{250, "x", 1, 1}, Progress{S::Normal, 84},
       R"({"type":"download","percent":250,"file":"x","done":1,"total":1})"},
      {PackageEvent{"download", 100}, Progress{S::Normal, 74},
       R"({"type":"package","stage":"download","percent":100})"},
      {PackageEvent{"download", 49}, Progress{S::Normal, 36}, R"({"type":"package","stage":"download","percent":49})"},
      {PackageEvent{"extract", 50}, Progress{S::Normal, 87}, R"({"type":"package","stage":"extract","percent":50})"},
      {PackageEvent{"extract", 300}, Progress{S::Normal, 100}, R"({"type":"package","stage":"extract","percent":300})"},
      {StartingEvent{true}, Progress{S::Indeterminate, 0}, R"({"type":"starting","offline":true})"},
      {RunningEvent{}, Progress{}, R"({"type":"running"})"},
      {ExitedEvent{-1}, Progress{}, R"({"type":"exited","code":-1})"},
      {ExitedEvent{std::nullopt}, Progress{}, R"({"type":"exited","code":null})"},
      {FailedEvent{core::error_key("launch.cancelled")}, Progress{},
       R"({"type":"failed","code":"launch.cancelled","detail":null})"},
      {FailedEvent{core::error_text("repair.failure.network", "offline")}, Progress{S::Error, 0},
       R"({"type":"failed","code":"repair.failure.network","detail":"offline"})"},
      {LogEvent{LogClass::Error, "ERROR x"}, std::nullopt, R"({"type":"log","cls":"l-err","text":"ERROR x"})"},
  };
  for (const auto& c : cases) {
    const std::string type(launch_event_type(c.event));
    // Cleared for each case so that the comparison below proves exactly one call, and not just a
    // right last one.
    app.taskbar.clear();
    const auto before = app.sink.events().size();
    publish_launch_event(app, launch, c.event);
    EXPECT_EQ(launch.with([](LaunchState& state) { return state.latest_event; }), c.event) << type;
    if (c.bar) {
      EXPECT_EQ(app.taskbar, std::vector<Progress>{*c.bar}) << c.json;
    } else {
      EXPECT_TRUE(app.taskbar.empty()) << type;
    }
    const auto events = app.sink.events();
    ASSERT_EQ(events.size(), before + 1) << type;
    // The payload is compared as text, so the order of the keys is fixed too.
    EXPECT_EQ(events.back(), std::make_pair(std::string("launch-event"), c.json));
  }
}

TEST(SessionJsonTest, KeysInOrderAndNullsForWhatIsAbsent) {
  // Absent values appear as null and an empty shot list as [], so the page finds all keys in any
  // session.
  EXPECT_EQ(serialize_session(Session{1700000000000, 61, std::nullopt, std::nullopt, {}, std::nullopt}),
            R"({"endedAt":1700000000000,"seconds":61,"code":null,"server":null,"shots":[],"crash":null})");

  Session full;
  full.endedAt = 5;
  full.seconds = 0;
  // A negative exit code must keep its sign in the JSON.
  full.code = -1073741819;
  full.server = "play.example.net:25565";
  full.shots = {{"/g/game/screenshots/a.png", "a.png", 4, 1024}};
  full.crash =
      Crash{CrashCause::OutOfMemory, "java.lang.OutOfMemoryError: Java heap space", "/g/game/crash-reports/c.txt"};
  EXPECT_EQ(serialize_session(full),
            R"({"endedAt":5,"seconds":0,"code":-1073741819,"server":"play.example.net:25565",)"
            R"("shots":[{"path":"/g/game/screenshots/a.png","name":"a.png","takenAt":4,"bytes":1024}],)"
            R"("crash":{"cause":"outOfMemory","detail":"java.lang.OutOfMemoryError: Java heap space",)"
            R"("report":"/g/game/crash-reports/c.txt"}})");
  // A crash may be known by its cause alone; the crash object then remains, with null for detail
  // and report.
  full.crash = Crash{CrashCause::MemoryTooHigh, std::nullopt, std::nullopt};
  EXPECT_NE(serialize_session(full).find(R"("crash":{"cause":"memoryTooHigh","detail":null,"report":null})"),
            std::string::npos);
}

}  // namespace
}  // namespace tesk::game
