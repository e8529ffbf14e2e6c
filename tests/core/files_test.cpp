#include "core/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/file.h>

#include <fcntl.h>

#include <atomic>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/durable_file.h"
#include "support/temp_dir.h"

namespace tesk::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(WriteAtomicTest, CreatesFoldersAndReplacesWithoutLeftovers) {
  TempDir dir;
  const auto target = dir / "a/b/Config.json";
  ASSERT_TRUE(write_atomic(target, "first").has_value());
  ASSERT_TRUE(write_atomic(target, "second").has_value());
  EXPECT_EQ(test::read_file(target), "second");
  EXPECT_EQ(test::leftover_temporaries(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(read_file(target).value(), "second");
}

TEST(WriteAtomicTest, FailuresLeaveTheOldContent) {
  TempDir dir;
  // A parent that is a file cannot be created.
  test::write_file(dir / "file", "x");
  EXPECT_FALSE(write_atomic(dir / "file/child.json", "y").has_value());

  // A rename over a folder fails; the temporary file is cleaned up.
  fs::create_directories(dir / "target/inside");
  const auto result = write_atomic(dir / "target", "z");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error());
  EXPECT_TRUE(fs::is_directory(dir / "target/inside"));
  EXPECT_EQ(test::leftover_temporaries(dir.path()), std::vector<std::string>{});
}

// A link planted where a temporary file could go never receives the bytes,
// and the target ends up a file of its own.
TEST(WriteAtomicTest, PlantedLinksAndFilesAreNeverWrittenThrough) {
  TempDir dir;
  test::write_file(dir / "elsewhere", "keep");
  const auto target = dir / "skin.png";
  fs::create_symlink(dir / "elsewhere", dir / "skin.png.tmp");
  ASSERT_TRUE(write_atomic(target, "new").has_value());
  EXPECT_EQ(test::read_file(dir / "elsewhere"), "keep");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(test::read_file(target), "new");

  // The temporary file itself is refused when anything is at its name.
  fs::create_symlink(dir / "elsewhere", dir / "planted-link");
  fs::create_symlink(dir / "nowhere", dir / "dangling-link");
  test::write_file(dir / "planted-file", "theirs");
  for (const char* planted : {"planted-link", "dangling-link", "planted-file"}) {
    EXPECT_EQ(platform::replace_file_durably(dir / planted, target, "other"), std::errc::file_exists) << planted;
    EXPECT_EQ(test::read_file(target), "new") << planted;
  }
  EXPECT_EQ(test::read_file(dir / "elsewhere"), "keep");
  EXPECT_EQ(test::read_file(dir / "planted-file"), "theirs");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(WriteAtomicTest, LongNamesKeepTheirTemporaryWithinTheNameLimit) {
  TempDir dir;
  // 254 bytes, with a two-byte letter where the temporary name cuts it.
  const std::string name = std::string(199, 'n') + "\xC3\xA9" + std::string(53, 'n');
  ASSERT_TRUE(write_atomic(dir / name, "x").has_value());
  EXPECT_EQ(test::read_file(dir / name), "x");
}

std::string version_text(int version) {
  // Big enough that a torn write would be likely if the rename were not atomic.
  return "{\"version\":" + std::to_string(version) + ",\"pad\":\"" + std::string(48 * 1024, 'a' + version % 26) + "\"}";
}

// The version the content is whole text of, if any.
std::optional<int> whole_version(const std::string& content) {
  const auto comma = content.find(',');
  if (!content.starts_with("{\"version\":") || comma == std::string::npos) return std::nullopt;
  const int version = std::stoi(content.substr(11, comma - 11));
  if (content != version_text(version)) return std::nullopt;
  return version;
}

TEST(WriteAtomicTest, SurvivesTheWriterBeingKilledAtAnyMoment) {
  TempDir dir;
  const auto target = dir / "state.json";
  ASSERT_TRUE(write_atomic(target, version_text(0)).has_value());
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  std::string previous = version_text(0);
  for (int round = 0; round < 200; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int version = 1;; ++version) (void)write_atomic(target, version_text(version + round * 100000));
    }
    // Kill only once the writer is busy in its loop, at a random point of a write.
    for (int poll = 0; poll < 20000 && test::read_file(target) == previous; ++poll) usleep(100);
    usleep(static_cast<useconds_t>(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    const auto content = test::read_file(target);
    const auto digits = content.substr(11, content.find(',') - 11);
    ASSERT_EQ(content, version_text(std::stoi(digits))) << "round " << round;
    ASSERT_NE(content, previous) << "the writer never finished a write in round " << round;
    previous = content;
  }
}

TEST(SweepTest, RemovesOnlyStaleTemporariesOfItsOwnNaming) {
  TempDir dir;
  const std::string stale = ".options.txt.0123456789abcdef.tesk-tmp";
  struct Case {
    std::string path;
    bool removed;
  };
  const Case cases[] = {
      {stale, true},
      {"sub/.index.json.fedcba9876543210.tesk-tmp", true},
      {".a.0123456789abcde.tesk-tmp", false},   // 15 digits
      {".a.0123456789ABCDEF.tesk-tmp", false},  // not ours: upper case
      {"..0123456789abcdef.tesk-tmp", false},   // no name
      {"a.0123456789abcdef.tesk-tmp", false},   // no leading dot
      {"options.txt.tmp", false},               // someone else's
      {".options.txt.0123456789abcdef.tmp", false},
      {"kept.txt", false},
  };
  for (const Case& entry : cases) test::write_file(dir / entry.path, "x");
  // A link of our naming goes nowhere near what it points at.
  test::write_file(dir / "outside/target", "keep");
  fs::create_symlink(dir / "outside/target", dir / ".link.0123456789abcdef.tesk-tmp");
  // A write still filling its temporary file holds its lock.
  const auto live = dir / ".live.json.0123456789abcdef.tesk-tmp";
  test::write_file(live, "half");
  const int writer = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);

  EXPECT_EQ(sweep_stale_temporaries(dir.path(), false), 1u);
  EXPECT_FALSE(fs::exists(dir / stale));
  EXPECT_TRUE(fs::exists(dir / cases[1].path));
  EXPECT_EQ(sweep_stale_temporaries(dir.path(), true), 1u);
  for (const Case& entry : cases) EXPECT_EQ(fs::exists(dir / entry.path), !entry.removed) << entry.path;
  EXPECT_TRUE(fs::is_symlink(dir / ".link.0123456789abcdef.tesk-tmp"));
  EXPECT_EQ(test::read_file(dir / "outside/target"), "keep");
  EXPECT_TRUE(fs::exists(live));
  ::close(writer);
  EXPECT_EQ(sweep_stale_temporaries(dir.path(), false), 1u);
  EXPECT_FALSE(fs::exists(live));
  EXPECT_EQ(sweep_stale_temporaries(dir / "missing", true), 0u);
}

// Writers of one file at once all succeed, the file is always one of their
// versions whole, and a sweep running meanwhile takes nothing from them.
TEST(WriteAtomicConcurrencyTest, OverlappingWritersAndSweepsOfOneFile) {
  TempDir dir;
  const auto target = dir / "state.json";
  ASSERT_TRUE(write_atomic(target, version_text(0)).has_value());
  constexpr int kWriters = 8;
  constexpr int kWrites = 40;
  std::atomic<int> failures{0};
  std::atomic<bool> writing{true};
  std::thread sweeper([&] {
    while (writing.load()) (void)sweep_stale_temporaries(dir.path(), false);
  });
  std::thread reader([&] {
    while (writing.load()) {
      const auto content = read_file(target);
      if (!content || !whole_version(*content)) ++failures;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 1; i <= kWrites; ++i)
        if (!write_atomic(target, version_text(w * 1000 + i))) ++failures;
    });
  }
  for (auto& writer : writers) writer.join();
  writing.store(false);
  sweeper.join();
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  const auto version = whole_version(test::read_file(target));
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version % 1000, kWrites);
  EXPECT_EQ(test::leftover_temporaries(dir.path()), std::vector<std::string>{});
}

TEST(RemovePathTest, RemovesTreesAndNeverEntersLinks) {
  TempDir dir;
  test::write_file(dir / "outside/keep.txt", "keep");
  test::write_file(dir / "tree/a/b/file.txt", "x");
  test::write_file(dir / "tree/top.txt", "y");
  fs::create_directory_symlink(dir / "outside", dir / "tree/a/link");
  EXPECT_TRUE(remove_path_best_effort(dir / "tree"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(test::read_file(dir / "outside/keep.txt"), "keep");

  EXPECT_TRUE(remove_path_best_effort(dir / "missing"));
  fs::create_symlink(dir / "outside", dir / "lonely-link");
  EXPECT_TRUE(remove_path_best_effort(dir / "lonely-link"));
  EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
}

TEST(RemovePathTest, ClearsWriteProtection) {
  TempDir dir;
  test::write_file(dir / "tree/locked/file.txt", "x");
  fs::permissions(dir / "tree/locked/file.txt", fs::perms::owner_read);
  fs::permissions(dir / "tree/locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(remove_path_best_effort(dir / "tree"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
}

TEST(RemovePathTest, ReportsWhatStaysBehind) {
  if (geteuid() == 0) GTEST_SKIP() << "root may remove anything";
  TempDir dir;
  test::write_file(dir / "parent/tree/file.txt", "x");
  // A folder whose parent refuses changes cannot be removed by its owner's rights alone.
  fs::permissions(dir / "parent", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(dir / "parent/tree", fs::perms::owner_read);
  EXPECT_FALSE(remove_path_best_effort(dir / "parent/tree"));
  EXPECT_TRUE(fs::exists(dir / "parent/tree"));
  fs::permissions(dir / "parent", fs::perms::owner_all);
}

// The claimed size only sizes the first read: files that claim 0 (procfs) or
// grow past several reads still come whole.
TEST(ReadFileTest, ReadsWholeFilesWhateverSizeTheyClaim) {
  TempDir dir;
  std::string large(300'001, 'a');
  for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>('b' + i % 20);
  test::write_file(dir / "large", large);
  test::write_file(dir / "empty", "");
  EXPECT_EQ(read_file(dir / "large"), large);
  EXPECT_EQ(read_file(dir / "empty"), "");
  ASSERT_EQ(fs::file_size("/proc/self/status"), 0u);
  const auto status = read_file("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->find("\nPid:"), std::string::npos);
  EXPECT_EQ(read_file(dir / "missing").error(), std::errc::no_such_file_or_directory);
}

// The limit holds whatever the file claims: procfs files say 0 bytes and this
// one holds gigabytes.
TEST(ReadFileAtMostTest, ReadsUpToTheLimitAndRefusesOneByteMore) {
  TempDir dir;
  test::write_file(dir / "at-limit", std::string(70'000, 'a'));
  test::write_file(dir / "over", std::string(70'001, 'b'));
  test::write_file(dir / "empty", "");
  EXPECT_EQ(read_file_at_most(dir / "at-limit", 70'000), std::string(70'000, 'a'));
  EXPECT_EQ(read_file_at_most(dir / "over", 70'000).error(), std::errc::file_too_large);
  EXPECT_EQ(read_file_at_most(dir / "empty", 0), "");
  EXPECT_EQ(read_file_at_most(dir / "missing", 10).error(), std::errc::no_such_file_or_directory);

  ASSERT_EQ(fs::file_size("/proc/self/pagemap"), 0u);
  EXPECT_EQ(read_file_at_most("/proc/self/pagemap", 1'048'576).error(), std::errc::file_too_large);
}

// Only a regular file is read, decided on the file that was opened: a FIFO must
// not hold the caller until a writer comes, and a link can be refused.
TEST(ReadFileAtMostTest, ReadsRegularFilesOnlyAndCanRefuseALastLink) {
  TempDir dir;
  test::write_file(dir / "target", "bytes");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    platform::LastLink links;
    std::expected<std::string, std::error_code> expected;
  } cases[] = {
      {"target", platform::LastLink::Refuse, "bytes"},
      {"link", platform::LastLink::Follow, "bytes"},
      {"link", platform::LastLink::Refuse,
       std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels))},
      {"folder", platform::LastLink::Follow, std::unexpected(std::make_error_code(std::errc::invalid_argument))},
      {"fifo", platform::LastLink::Follow, std::unexpected(std::make_error_code(std::errc::invalid_argument))},
  };
  for (const auto& c : cases) EXPECT_EQ(read_file_at_most(dir / c.name, 100, c.links), c.expected) << c.name;
}

}  // namespace
}  // namespace tesk::core
