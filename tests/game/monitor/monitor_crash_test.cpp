// Crash evidence and its classification, on texts and on real files.

#include "game/monitor/monitor_crash.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(CrashClassificationTest, FirstCauseInTableOrderAndItsDetailLine) {
  struct Case {
    std::string evidence;
    CrashCause cause;
    std::optional<std::string> detail;
  };
  const std::string long_line = "java.lang.OutOfMemoryError: " + std::string(300, 'x');
  const std::vector<Case> cases = {
      // Earlier in the table wins, whatever the order in the text.
      {"ERR java.lang.OutOfMemoryError: Java heap space\nERR Could not reserve enough space for object heap",
       CrashCause::MemoryTooHigh, "Could not reserve enough space for object heap"},
      {"Java heap space\n  ERR ERR OUT OUT  java.lang.OutOfMemoryError: x  ", CrashCause::OutOfMemory,
       "java.lang.OutOfMemoryError: x"},
      {"OUT org.lwjgl.LWJGLException: Pixel format not accelerated\r\nmore", CrashCause::Graphics,
       "org.lwjgl.LWJGLException: Pixel format not accelerated"},
      {"Caused by: java.util.zip.ZipException: invalid LOC header (bad signature)", CrashCause::CorruptFiles,
       "Caused by: java.util.zip.ZipException: invalid LOC header (bad signature)"},
      {"Error: A JNI error has occurred, please check your installation", CrashCause::JavaBroken,
       "Error: A JNI error has occurred, please check your installation"},
      {"Native memory allocation (malloc) failed?\nnothing\nError: see above", CrashCause::OutOfMemory,
       "Native memory allocation (malloc) failed?"},
      {"[nvoglv64.dll is the word]\n", CrashCause::Graphics, "[nvoglv64.dll is the word]"},
      // Without a line showing the cause's own detail pattern, the first "Exception" or "Error:" line.
      {"GC overhead limit exceeded\nsome Error: here", CrashCause::OutOfMemory, "some Error: here"},
      // Case-sensitive patterns; the prefix of a standard-error line is cleaned off.
      {"INFO Game process started\nERR java.lang.IllegalStateException: boom\nINFO exited", CrashCause::Unknown,
       "java.lang.IllegalStateException: boom"},
      {"outofmemoryerror in lower case\nnothing to see", CrashCause::Unknown, std::nullopt},
      {"", CrashCause::Unknown, std::nullopt},
      // A 300-character line keeps its first 240 characters.
      {long_line, CrashCause::OutOfMemory, long_line.substr(0, 240)},
      {"Exception \xc3\xa9" + std::string(300, 'y'), CrashCause::Unknown, "Exception \xc3\xa9" + std::string(229, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.evidence.substr(0, 60));
    EXPECT_EQ(classify_crash(c.evidence), (CrashVerdict{c.cause, c.detail}));
  }
}

TEST(CrashClassificationTest, NormalEndHasNoCrashButTheCommandLineCountsAsEvidence) {
  EXPECT_EQ(assess_crash(0, {}, {"OUT fine"}), std::nullopt);
  // The "CMD " line is in the ring too: an option naming the error decides every crash.
  const std::vector<std::string> ring = {"CMD java -XX:+ExitOnOutOfMemoryError -cp a.jar", "INFO exited with code 1"};
  EXPECT_EQ(assess_crash(1, {}, ring),
            (Crash{CrashCause::OutOfMemory, "CMD java -XX:+ExitOnOutOfMemoryError -cp a.jar", std::nullopt}));
  EXPECT_EQ(assess_crash(std::nullopt, {}, {}), (Crash{CrashCause::Unknown, std::nullopt, std::nullopt}));
}

TEST(CrashClassificationTest, FileNamesOfTheTwoKinds) {
  EXPECT_TRUE(is_crash_report("crash-2024-01-01_10.00.00-client.txt"));
  EXPECT_TRUE(is_crash_report("crash-.txt"));
  EXPECT_FALSE(is_crash_report("crash.txt"));
  EXPECT_FALSE(is_crash_report("Crash-1.txt"));
  EXPECT_FALSE(is_crash_report("crash-1.TXT"));
  EXPECT_TRUE(is_jvm_crash_log("hs_err_pid1234.log"));
  EXPECT_FALSE(is_jvm_crash_log("hs_err_pid1234.log.1"));
  EXPECT_FALSE(is_jvm_crash_log("hs_err.log"));
}

class CrashEvidenceTest : public ::testing::Test {
 protected:
  // A file modified `age` before the session's start (negative: after it).
  fs::path file(const fs::path& path, const std::string& bytes, std::chrono::seconds age) {
    test::write_file(path, bytes);
    fs::last_write_time(path, start_file_time - age);
    return path;
  }

  test::TempDir dir;
  const fs::path root = dir.path();
  const fs::file_time_type start_file_time = fs::file_time_type::clock::now();
  const std::chrono::system_clock::time_point start = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(start_file_time));
};

TEST_F(CrashEvidenceTest, NewestOfEachKindFromTheSessionOnly) {
  const auto reports = root / "game" / "crash-reports";
  file(reports / "crash-old.txt", "old", 10s);
  file(reports / "crash-a.txt", "a", -5s);
  const auto newest = file(reports / "crash-b.txt", "b", -20s);
  file(reports / "crash-c.txt.bak", "not a report", -30s);
  fs::create_directories(reports / "crash-folder.txt");
  file(root / "game" / "hs_err_pid2.log", "in game", -50s);
  // At the very instant of the start counts as during the session.
  const auto at_start = file(root / "hs_err_pid1.log", "at start", 0s);

  EXPECT_EQ(find_crash_evidence(root, start), (CrashEvidence{newest, at_start}));
  // Without a JVM crash log in the root, the one in the game folder counts.
  fs::remove(at_start);
  EXPECT_EQ(find_crash_evidence(root, start), (CrashEvidence{newest, root / "game" / "hs_err_pid2.log"}));
  // Everything older than the start is ignored, even the newest of its folder.
  EXPECT_EQ(find_crash_evidence(root, start + 1h), CrashEvidence{});
  EXPECT_EQ(find_crash_evidence(dir / "missing", start), CrashEvidence{});
}

TEST_F(CrashEvidenceTest, EvidenceTextIsCappedPerFileAndInLogLines) {
  // A report longer than the cap, cut inside a two-byte character: the torn
  // character goes, the rest is still read as UTF-8.
  std::string big(kEvidenceFileBytes - 1, 'r');
  big += "\xc3\xa9 after the cap";
  const auto report = file(dir / "crash-big.txt", big, 0s);
  std::vector<std::string> lines;
  for (int i = 0; i < 450; ++i) lines.push_back("line " + std::to_string(i));

  const auto text = crash_evidence_text({report, dir / "unreadable-hs_err.log"}, lines);
  const std::string expected_head = std::string(kEvidenceFileBytes - 1, 'r') + "\n" + "\n" + "line 50\nline 51";
  EXPECT_EQ(text.substr(0, expected_head.size()), expected_head);
  EXPECT_TRUE(text.ends_with("\nline 449"));
  EXPECT_EQ(text.find("line 49\n"), std::string::npos);

  // Text that is not UTF-8 is read in the ANSI code page.
  const auto ansi = file(dir / "crash-ansi.txt", "caf\xe9", 0s);
  EXPECT_EQ(crash_evidence_text({ansi, std::nullopt}, {}), "caf\xc3\xa9\n");
}

}  // namespace
}  // namespace tesk::game
