/*
 * Tests the lock that keeps two launcher tasks out of one game folder. The object returned by
 * lock_game_folder owns the lock, so the tests release it by replacing or resetting that object
 * and then try to lock again.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "core/digest.h"
#include "game/folder/directory.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

class GameFolderLockTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Declared after dir, whose path it uses; it sends the lock files to the temporary folder.
  test::ScopedEnv data{"TESK_DATA_ROOT", (dir / "data").c_str()};
  fs::path base = fs::canonical(dir.path());
};

TEST_F(GameFolderLockTest, EverySpellingOfTheFolderConflictsUntilReleased) {
  fs::create_directories(base / "games" / "R");
  fs::create_directory_symlink(base / "games", base / "alias");
  const fs::path root = base / "games" / "R";

  auto first = lock_game_folder(root);
  ASSERT_TRUE(first.has_value()) << game_error_text(first.error());
  for (const fs::path& spelling :
       {root, fs::path(root.string() + "/"), base / "alias" / "R", base / "games" / "x" / ".." / "R"}) {
    const auto second = lock_game_folder(spelling);
    ASSERT_FALSE(second.has_value()) << spelling;
    EXPECT_EQ(second.error(), GameError::busy()) << spelling;
    EXPECT_EQ(game_error_text(second.error()), "another launcher task is using the game folder");
  }
  // Another folder is not affected.
  EXPECT_TRUE(lock_game_folder(base / "games" / "Other").has_value());

  // The name is the hash of the resolved path, so different spellings lead to the same lock file.
  const fs::path file = base / "data" / "game-locks" / (core::sha256_hex(root.string()) + ".lock");
  first = std::unexpected(GameError::cancelled());  // drop the lock
  EXPECT_TRUE(lock_game_folder(root).has_value());
  EXPECT_TRUE(fs::is_regular_file(file)) << "the lock file stays";
}

TEST_F(GameFolderLockTest, AChildProcessDoesNotInheritTheLock) {
  const fs::path root = base / "R";
  // Lives outside the block so that the lock can be released while the child is still running.
  std::optional<GameFolderLock> held;
  {
    auto lock = lock_game_folder(root);
    ASSERT_TRUE(lock.has_value());
    held.emplace(std::move(*lock));
  }
  // A child started while the lock is held, as the game is.
  pid_t child = 0;
  const char* argv[] = {"/bin/sleep", "60", nullptr};
  // Without file actions the child inherits each descriptor not marked close-on-exec, and with it
  // possibly the lock.
  ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);

  held.reset();
  // Tried while the child lives but tested after it is killed, so a failure leaves no process
  // behind.
  const auto again = lock_game_folder(root);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(again.has_value()) << "the child kept the folder locked";
}

}  // namespace
}  // namespace tesk::game
