// The game's output as its reader hands it to the launch log: however the
// pipe cuts the bytes, every line arrives whole, in order and masked.

#include "game/monitor/monitor_output.h"

#include <gtest/gtest.h>

#include "game/launch/launch_log.h"
#include "support/recording_app.h"
#include "support/temp_dir.h"

namespace tesk::game {
namespace {

class OutputLogTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnv data{"TESK_DATA_ROOT", (dir / "data").c_str()};
  core::Guarded<LaunchState> launch{core::LockRank::Launch};

  // Logs the stream as the reads give it, then its end; answers the file.
  std::string log_reads(test::RecordingApp& app, const std::vector<std::string_view>& reads, OutputStream stream) {
    restart_launch_log(launch);
    register_launch_secret(launch, "s3cr3t-token");
    OutputLog log(stream, app, launch);
    for (const auto read : reads) log.feed(read);
    log.finish();
    return test::read_file(launch_log_path());
  }
};

TEST_F(OutputLogTest, LinesCutAnywhereByThePipeArriveWholeAndMasked) {
  const std::string_view stream =
      "[12:00:00] [Client thread/INFO]: Session token s3cr3t-token line 0\n"
      "token=abc; rest\r\r\n"
      "caf\xe9\n"  // ISO-8859-1, not UTF-8
      "\n"
      "[12:00:01] [Render thread/ERROR]: --accessToken \"a b\" failed\n"
      "last words without a line feed";
  const std::string expected =
      "OUT [12:00:00] [Client thread/INFO]: Session token *** line 0\n"
      "OUT token=***; rest\n"
      "OUT caf\xc3\xa9\n"
      "OUT \n"
      "OUT [12:00:01] [Render thread/ERROR]: --accessToken *** failed\n"
      "OUT last words without a line feed\n";
  const std::vector<std::string> events = {
      R"({"type":"log","cls":"l-info","text":"OUT [12:00:00] [Client thread/INFO]: Session token *** line 0"})",
      R"({"type":"log","cls":"l-info","text":"OUT token=***; rest"})",
      R"({"type":"log","cls":"l-info","text":"OUT caf)"
      "\xc3\xa9"
      R"("})",
      R"({"type":"log","cls":"l-info","text":"OUT "})",
      R"({"type":"log","cls":"l-err","text":"OUT [12:00:01] [Render thread/ERROR]: --accessToken *** failed"})",
      R"({"type":"log","cls":"l-info","text":"OUT last words without a line feed"})",
  };
  std::vector<std::vector<std::string_view>> cuts;
  for (std::size_t at = 0; at <= stream.size(); ++at) cuts.push_back({stream.substr(0, at), stream.substr(at)});
  std::vector<std::string_view> bytes;
  for (std::size_t at = 0; at < stream.size(); ++at) bytes.push_back(stream.substr(at, 1));
  cuts.push_back(bytes);

  for (const auto& reads : cuts) {
    test::RecordingApp app;
    const std::string cut = reads.size() == 2 ? std::to_string(reads[0].size()) : "every byte";
    ASSERT_EQ(log_reads(app, reads, OutputStream::Stdout), expected) << "cut at " << cut;
    std::vector<std::string> sent;
    for (const auto& [name, payload] : app.sink.events()) sent.push_back(payload);
    ASSERT_EQ(sent, events) << "cut at " << cut;
    const auto ring = launch.with([](LaunchState& state) { return state.ring; });
    ASSERT_EQ(ring.size(), events.size());
    EXPECT_EQ(ring.back(), (LogLine{LogClass::Info, "OUT last words without a line feed"}));
  }
}

}  // namespace
}  // namespace tesk::game
