// Start-up of the real launcher as a child process: one instance per data
// folder, and the message when the web view runtime is missing.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "support/polling.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tesk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kTimeLimit = 60s;

// The environment of this process with a HOME of its own and no data folder
// override, so the single-instance rule applies.
std::vector<std::string> child_environment(const fs::path& home, bool with_display) {
  // The launcher's own settings are dropped before HOME and GSETTINGS_BACKEND are added again,
  // because execve takes the list as it is and a name left in twice could still be read with its
  // old value.
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto name = text.substr(0, text.find('='));
    if (name == "HOME" || name == "TESK_DATA_ROOT" || name == "LOCALAPPDATA" || name == "USERPROFILE" ||
        name == "TESK_GAME_ROOT" || name == "GSETTINGS_BACKEND")
      continue;
    // Both names go: with one of them left, the child could still reach a display through X11 or
    // Wayland.
    if (!with_display && (name == "DISPLAY" || name == "WAYLAND_DISPLAY")) continue;
    env.emplace_back(text);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("GSETTINGS_BACKEND=memory");
  return env;
}

// Owns one forked process whose standard output and error go to two files. Copying is deleted
// because two owners would signal and reap the same pid.
class Child {
 public:
  Child(const std::string& binary, const std::vector<std::string>& args, const std::vector<std::string>& env,
        const fs::path& out, const fs::path& err) {
    // The pointer arrays borrow the strings of the arguments and are finished before the fork, so
    // the child allocates nothing between fork and execve. The casts are there because execve
    // wants char* and does not write through it.
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_ = ::fork();
    // The child does not leave this branch: execve replaces it, or _exit ends it without running
    // the test process's exit handlers. A binary that cannot be started thus shows up in wait() as
    // code 127.
    if (pid_ == 0) {
      const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out_fd, 1);
      ::dup2(err_fd, 2);
      ::execve(binary.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Child() {
    // A stored exit code means the child was reaped and its pid may belong to another process by
    // now. The pid check matters as well: after a failed fork pid_ is -1, and kill(-1) would
    // signal everything this user may signal.
    if (!exit_code_ && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code once the child ended within the limit (-signal when killed).
  std::optional<int> wait(std::chrono::milliseconds limit) {
    wait_until(
        [&] {
          int status = 0;
          // A child can be reaped once, so the result is stored and later calls answer from it. An
          // exit with 3 gives 3, an end by SIGKILL gives -9. The tests pass 0ms to ask whether the
          // child still runs: an empty result means yes.
          if (!exit_code_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
          return exit_code_.has_value();
        },
        limit);
    return exit_code_;
  }

  // Asks with SIGTERM first and gives the child 10 s to shut down by itself before SIGKILL. The
  // second wait reaps it, so the destructor has nothing left to do.
  void stop() {
    if (exit_code_) return;
    ::kill(pid_, SIGTERM);
    if (!wait(10s)) {
      ::kill(pid_, SIGKILL);
      wait(10s);
    }
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// Whether someone listens on the instance socket of the lock file.
bool instance_listening(const fs::path& lock) {
  std::error_code error;
  if (!fs::exists(lock, error)) return false;
  // The kernel lists an abstract socket in /proc/net/unix with a leading "@" and the name as the
  // last column. The newline in the search keeps a longer name with the same beginning from
  // matching.
  const std::string name = "@" + platform::instance_socket_name(fs::weakly_canonical(lock));
  return test::read_file_if_any("/proc/net/unix").find(name + "\n") != std::string::npos;
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The searched text must not be
// empty, since the search position would then never move on.
std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

constexpr std::string_view kShownLine = "tesk-launcher: shown for a second start";

class StartupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display: run under xvfb-run -a";
  }

  fs::path lock() const { return home_ / ".tesklauncher-data" / "instance.lock"; }

  // The name picks the output files, so starts within one test need different names: opening a
  // file truncates it. All of them share home_, and with it one data folder and one lock.
  std::unique_ptr<Child> start(const std::string& name, std::vector<std::string> args = {}) {
    return std::make_unique<Child>(TESK_LAUNCHER_PATH, args, child_environment(home_, true), dir_ / (name + ".out"),
                                   dir_ / (name + ".err"));
  }
  std::string output(const std::string& name) const { return test::read_file_if_any(dir_ / (name + ".out")); }
  std::string errors(const std::string& name) const { return test::read_file_if_any(dir_ / (name + ".err")); }

  TempDir dir_;
  fs::path home_ = dir_ / "home";
};

TEST_F(StartupWindow, ASecondStartShowsTheFirstWindowAndEndsWithZero) {
  auto first = start("first", {"--automation"});
  // Also stops when the first instance has ended, so a crash at start-up is reported at once with
  // its output instead of after the full limit.
  test::wait_until([&] { return instance_listening(lock()) || first->wait(0ms).has_value(); }, kTimeLimit);
  // -1000 stands for "still running"; it lies outside the exit codes (0 to 255) and the negated
  // signal numbers.
  ASSERT_TRUE(instance_listening(lock())) << "exit code " << first->wait(0ms).value_or(-1000) << "\n"
                                          << errors("first") << output("first");

  auto second = start("second");
  EXPECT_EQ(second->wait(kTimeLimit), 0) << errors("second");
  EXPECT_TRUE(test::wait_until([&] { return output("first").find(kShownLine) != std::string::npos; }, kTimeLimit))
      << errors("first");
  EXPECT_FALSE(first->wait(0ms)) << "the first instance keeps running";
  first->stop();
}

TEST_F(StartupWindow, TenSimultaneousStartsGiveExactlyOneFirstInstance) {
  std::vector<std::unique_ptr<Child>> starts;
  for (int i = 0; i < 10; ++i) starts.push_back(start("start" + std::to_string(i), {"--automation"}));

  // Nine answer that another instance runs and end; one stays.
  const auto ended = [&] {
    int count = 0;
    for (auto& child : starts) count += child->wait(0ms).has_value();
    return count;
  };
  // At least nine, not exactly nine: if all ten ended, the wait is over at once and the check for
  // a running one below reports it.
  EXPECT_TRUE(test::wait_until([&] { return ended() >= 9; }, kTimeLimit));
  int running = -1;
  for (int i = 0; i < 10; ++i) {
    if (const auto code = starts[i]->wait(0ms)) {
      EXPECT_EQ(*code, 0) << errors("start" + std::to_string(i));
    } else {
      EXPECT_EQ(running, -1) << "more than one instance stayed";
      running = i;
    }
  }
  ASSERT_NE(running, -1);
  const std::string first = "start" + std::to_string(running);
  // One line for each of the nine that gave way, so a lost request fails here as well. It is
  // polled because the lines may reach the file after the other processes have ended.
  EXPECT_TRUE(test::wait_until([&] { return count_of(output(first), kShownLine) == 9; }, kTimeLimit)) << output(first);
  EXPECT_FALSE(starts[running]->wait(0ms)) << "the first instance keeps running";
  starts[running]->stop();
}

// Not on the StartupWindow fixture, whose SetUp skips without a display: this start gets no
// display at all and must still report and end.
TEST(StartupWindowRuntime, AMissingRuntimeIsReportedOnStandardErrorAndEndsWithZero) {
  TempDir dir;
  Child host(TESK_STARTUP_TESTHOST_PATH, {}, child_environment(dir / "home", false), dir / "out", dir / "err");
  EXPECT_EQ(host.wait(kTimeLimit), 0);
  const std::string err = test::read_file_if_any(dir / "err");
  EXPECT_NE(err.find("Tesk Launcher: Tesk Launcher 需要 Microsoft Edge WebView2 运行时。\n"
                     "请安装后重新打开启动器：https://go.microsoft.com/fwlink/p/?LinkId=2124703\n\n"
                     "Tesk Launcher needs the Microsoft Edge WebView2 Runtime."),
            std::string::npos)
      << err;
  // The colon and space matter: the message names the launcher again in its text, but "Tesk
  // Launcher: " stands just at its front, so a count of 1 shows it was written once.
  EXPECT_EQ(count_of(err, "Tesk Launcher: "), 1u) << err;
  // Nothing after the message was built: no instance lock, no settings.
  EXPECT_FALSE(fs::exists(dir / "home" / ".tesklauncher-data")) << "the data folder was touched";
}

}  // namespace
}  // namespace tesk::test
