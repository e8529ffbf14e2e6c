// The platform's child processes, with the test game as the child.

#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>

#include "platform/file_lock.h"
#include "platform/own_environment.h"
#include "support/game_folder.h"
#include "support/temp_dir.h"

namespace tesk::platform {
namespace {

namespace fs = std::filesystem;

// Collects bytes until the pipe reports its end with a read of 0. A failed read also ends the loop
// and returns what came so far, so it shows up as short output in the caller's comparison.
std::string read_all(ReadPipe& pipe) {
  std::string bytes;
  std::array<char, 4096> buffer{};
  while (true) {
    const auto got = pipe.read(buffer);
    if (!got || *got == 0) return bytes;
    bytes.append(buffer.data(), *got);
  }
}

// Reads both pipes to their ends at once, so neither can fill up and stall the child.
std::pair<std::string, std::string> read_output(ChildProcess& child) {
  auto out = child.take_stdout();
  auto err = child.take_stderr();
  std::string err_bytes;
  // The thread writes only err_bytes while this thread fills out_bytes, so no lock is needed.
  std::thread err_reader([&] { err_bytes = read_all(err); });
  std::string out_bytes = read_all(out);
  // The join has to come before err_bytes is used, and before the thread object goes out of scope,
  // as destroying a joinable thread ends the program.
  err_reader.join();
  return {out_bytes, err_bytes};
}

// Splits a list in which each item ends with a NUL, as in /proc or an argument dump. Empty items
// are kept: "a", NUL, NUL, "b", NUL gives "a", "" and "b". Bytes after the last NUL are dropped.
std::vector<std::string> nul_separated(const std::string& bytes) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    items.push_back(bytes.substr(start, end - start));
  return items;
}

// The targets of the child's open descriptors, from /proc.
std::vector<std::string> open_files_of(int pid) {
  // If the folder cannot be opened, for example because the process is gone, the result is empty,
  // so a caller must check for that before concluding that some file is not held.
  std::vector<std::string> targets;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code link_error;
    const auto target = fs::read_symlink(entry.path(), link_error);
    // A descriptor can be closed between the listing and the reading of its link; such an entry is
    // skipped.
    if (!link_error) targets.push_back(target.string());
  }
  return targets;
}

// GoogleTest builds a new fixture for each test, so file names such as "argv.bin" cannot clash
// between tests.
class ProcessTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(ProcessTest, ChildGetsTheExactVectorTheFolderAndPipedOutput) {
  fs::create_directories(dir / "work folder");
  const auto argv_file = (dir / "argv.bin").string();
  const auto cwd_file = (dir / "cwd.txt").string();
  const std::vector<std::string> commands = {"argv:" + argv_file,
                                             "cwd:" + cwd_file,
                                             "out:two words",
                                             "err:to \"stderr\"",
                                             "out-partial:no line feed",
                                             "",  // an empty argument stays an argument
                                             "exit:7"};
  const auto arguments = test::test_game_arguments(commands, {"-Dtesk.some=two words"});
  auto child = spawn_process({test::test_game_java(), arguments, dir / "work folder"});
  ASSERT_TRUE(child) << child.error().message();
  // The output is read to its end before the wait, because a child blocked on a full pipe would
  // never exit.
  const auto [out, err] = read_output(*child);
  const auto code = child->wait();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);
  EXPECT_EQ(out, "two words\nno line feed");
  EXPECT_EQ(err, "to \"stderr\"\n");
  // The child's own record of its arguments is compared with the whole vector, so a dropped empty
  // argument, a split at a space or a changed order would show.
  EXPECT_EQ(nul_separated(test::read_file(argv_file)), arguments);
  // The expected path is made canonical because a process sees its working folder with symbolic
  // links resolved, and the temporary folder may lie behind one.
  EXPECT_EQ(fs::path(test::read_file(cwd_file)), fs::canonical(dir / "work folder"));
  // Reaped once; asking again answers the same.
  EXPECT_EQ(child->try_wait().value(), std::optional<int>(7));
}

TEST(UserEnvironment, LeavesOutOnlyTheListedVariablesAndTheList) {
  struct Case {
    std::vector<const char*> entries;
    std::vector<std::string> kept;
  };
  // The list holds names separated by colons. In "::B:" the empty names match nothing and only B
  // is removed, even though its value is empty. Of an entry such as "C=x=y" only the part before
  // the first equals sign is the name.
  const std::vector<Case> cases = {
      {{"PATH=/bin", "HOME=/root"}, {"PATH=/bin", "HOME=/root"}},
      {{"A=1", "TESK_OWN_VARIABLES=A", "AB=2"}, {"AB=2"}},  // a listed name is not a prefix
      {{"TESK_OWN_VARIABLES=::B:", "A=1", "B=", "C=x=y"}, {"A=1", "C=x=y"}},
      {{"TESK_OWN_VARIABLES=", "A=1"}, {"A=1"}},
      {{"NOVALUE", "A=1"}, {"NOVALUE", "A=1"}},
      {{"TESK_OWN_VARIABLES", "A=1"}, {"A=1"}},  // the list's name without a value
  };
  for (const auto& [entries, kept] : cases) {
    // The function takes an array ended by a null pointer, like environ, so the terminator is
    // added to a copy and the case itself stays unchanged.
    auto terminated = entries;
    terminated.push_back(nullptr);
    EXPECT_EQ(user_environment(terminated.data()), kept) << entries.front();
  }
}

TEST_F(ProcessTest, ChildSeesTheUsersEnvironmentWithoutOurOwnVariables) {
  // The test removes the list variable at its end, so it must not have been set beforehand;
  // otherwise names from outside would also affect what the child sees.
  ASSERT_EQ(std::getenv(std::string(kOwnVariablesList).c_str()), nullptr);
  ::setenv("TESK_TEST_USER_VARIABLE", "kept", 1);
  ::setenv("TESK_TEST_USERS_OWN", "theirs", 1);
  // Setting an own variable also enters its name in the list, which is what keeps it from the
  // child. A variable that already exists is refused, and so it is still passed on with the user's
  // value.
  ASSERT_TRUE(set_own_variable("TESK_TEST_OWN_VARIABLE", "ours"));
  EXPECT_FALSE(set_own_variable("TESK_TEST_USERS_OWN", "ours")) << "the user's word stands";
  const auto environ_file = (dir / "environ.bin").string();
  auto child =
      spawn_process({test::test_game_java(), test::test_game_arguments({"environ:" + environ_file}, {}), dir.path()});
  ASSERT_TRUE(child) << child.error().message();
  read_output(*child);
  EXPECT_EQ(child->wait().value_or(-1), 0);
  const auto seen = nul_separated(test::read_file(environ_file));
  ::unsetenv("TESK_TEST_USER_VARIABLE");
  ::unsetenv("TESK_TEST_USERS_OWN");
  ::unsetenv("TESK_TEST_OWN_VARIABLE");
  ::unsetenv(std::string(kOwnVariablesList).c_str());
  // Prefixes that include the equals sign match the whole name, so a longer name with the same
  // beginning does not count.
  const auto has = [&](std::string_view prefix) {
    return std::ranges::any_of(seen, [&](const std::string& entry) { return entry.starts_with(prefix); });
  };
  EXPECT_TRUE(has("TESK_TEST_USER_VARIABLE=kept"));
  EXPECT_TRUE(has("TESK_TEST_USERS_OWN=theirs"));
  EXPECT_FALSE(has("TESK_TEST_OWN_VARIABLE="));
  EXPECT_FALSE(has(std::string(kOwnVariablesList) + "="));
}

TEST_F(ProcessTest, ChildHoldsNoDescriptorOfOursAndNoTerminal) {
  // A lock held while the game starts, and a file someone opened without
  // close-on-exec: the child must hold neither.
  std::optional<FileLock> lock;
  {
    // The optional lets the lock outlive this block and still be released in the middle of the
    // test, while the child is running.
    auto taken = try_lock_file(dir / "folder.lock");
    ASSERT_TRUE(taken);
    lock.emplace(std::move(*taken));
  }
  const auto marker = dir / "inheritable.txt";
  test::write_file(marker, "x");
  const int inheritable = ::open(marker.c_str(), O_RDONLY);
  ASSERT_GE(inheritable, 0);

  // The child waits until this file appears, which keeps it alive while its descriptors, session
  // and lock are examined.
  const auto go = dir / "go";
  auto child =
      spawn_process({test::test_game_java(), test::test_game_arguments({"wait-for:" + go.string()}), dir.path()});
  ::close(inheritable);
  ASSERT_TRUE(child);
  // The spawn returns once the program runs, so what the child holds now it
  // either inherited or opened itself.
  ASSERT_FALSE(open_files_of(child->id()).empty());
  // The links in /proc show resolved paths, hence the canonical form on the other side. The check
  // before this loop matters: with an empty list the loop would pass without comparing anything.
  for (const auto& target : open_files_of(child->id())) {
    EXPECT_NE(target, fs::canonical(marker).string());
    EXPECT_NE(target, fs::canonical(dir / "folder.lock").string());
  }
  // The child has a session of its own, away from our terminal.
  EXPECT_EQ(::getsid(child->id()), child->id());
  // Released here, the lock is free at once although the child still runs.
  lock.reset();
  EXPECT_TRUE(try_lock_file(dir / "folder.lock"));
  // An empty optional means the child has not exited, so the lock was regained from under a live
  // child and not thanks to its end.
  EXPECT_EQ(child->try_wait().value(), std::optional<int>());

  // Creating the file lets the child finish, and only then can its pipes be read to their ends.
  test::write_file(go, "");
  const auto output = read_output(*child);
  EXPECT_EQ(child->wait().value(), 0);
  EXPECT_EQ(output.second, "");
}

TEST_F(ProcessTest, KilledChildReportsTheSignalAsShellsDo) {
  auto child = spawn_process(
      {test::test_game_java(), test::test_game_arguments({"wait-for:" + (dir / "never").string()}), dir.path()});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->try_wait().value(), std::optional<int>());
  child->kill();
  // SIGKILL is signal 9, so the reported code is 137. The file the child waits for is never
  // created, so it cannot have ended by itself.
  EXPECT_EQ(child->wait().value(), 128 + 9);
  child->kill();  // reaped: nothing happens
}

TEST_F(ProcessTest, FailuresToStartCarryTheSystemsReason) {
  // The failure comes back from the spawn itself, not later as an exit code of the child.
  const auto missing = spawn_process({dir / "no-such-java", {}, dir.path()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);

  // The file exists and has a valid interpreter line, so the missing execute permission is what
  // remains to refuse it.
  test::write_file(dir / "not-executable", "#!/bin/sh\n");
  const auto refused = spawn_process({dir / "not-executable", {}, dir.path()});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::permission_denied);

  // The program is present here and the working folder is not, yet the error is the same as for a
  // missing program; the code alone does not tell the two apart.
  const auto no_folder = spawn_process({test::test_game_java(), {"-version"}, dir / "no-such-folder"});
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace tesk::platform
