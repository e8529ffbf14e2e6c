// The game's output as its reader hands it to the launch log: however the
// pipe cuts the bytes, every line arrives whole, in order and masked.

#include "game/monitor/monitor_output.h"

#include <gtest/gtest.h>

#include <thread>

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

// The reader fills the backlog while the writer takes it block by block:
// every byte arrives once and in order, whatever the sizes of the reads.
TEST(OutputBacklogConcurrency, EveryByteArrivesOnceAndInOrder) {
  const auto byte_at = [](std::size_t offset) { return static_cast<char>((offset * 31 + offset / 251) & 0xFF); };
  constexpr std::size_t kReads = 1000;
  OutputBacklog backlog;
  std::size_t sent = 0;
  std::thread reader([&] {
    std::string read;
    for (std::size_t i = 0; i < kReads; ++i) {
      // From one byte to more than a block.
      read.resize((i * 7919) % (kBacklogBlockBytes + 1000) + 1);
      for (char& c : read) c = byte_at(sent++);
      backlog.push(read);
    }
    backlog.close();
  });
  std::size_t received = 0;
  std::size_t wrong = 0;
  std::string block;
  while (backlog.take(block)) {
    EXPECT_LE(block.size(), kBacklogBlockBytes + 1000);
    for (const char c : block) wrong += c != byte_at(received++) ? 1 : 0;
  }
  reader.join();
  EXPECT_EQ(received, sent);
  EXPECT_EQ(wrong, 0U);
}

}  // namespace
}  // namespace tesk::game
