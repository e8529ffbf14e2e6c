#pragma once
// The built carrier as a child process of a test: started with its data and
// home folders in a temporary folder, its first line read, and stopped with a
// signal whose clean exit the test can check.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tesk::test {

struct CarrierExit {
  bool exited = false;  // false: killed by a signal, or did not end in time
  int code = -1;
  std::string output;  // what it wrote to standard output after its first line
};

class CarrierProcess {
 public:
  // Starts the carrier with TESK_DATA_ROOT, TESK_GAME_ROOT and HOME under root;
  // its standard error goes to root/carrier.err.
  CarrierProcess(const std::filesystem::path& root, std::vector<std::string> args) : root_(root) {
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "game");
    std::filesystem::create_directories(root / "home");

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (text.starts_with("TESK_DATA_ROOT=") || text.starts_with("TESK_GAME_ROOT=") || text.starts_with("HOME="))
        continue;
      environment.emplace_back(text);
    }
    environment.push_back("TESK_DATA_ROOT=" + (root / "data").string());
    environment.push_back("TESK_GAME_ROOT=" + (root / "game").string());
    environment.push_back("HOME=" + (root / "home").string());

    args.insert(args.begin(), TESK_CARRIER_PATH);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    const std::string error_log = (root / "carrier.err").string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, TESK_CARRIER_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    stdout_fd_ = pipe_fds[0];
  }

  ~CarrierProcess() {
    if (pid_ > 0) (void)stop(SIGKILL);
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
  }
  CarrierProcess(const CarrierProcess&) = delete;
  CarrierProcess& operator=(const CarrierProcess&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }

  // The first line of standard output, without its line break; nothing when
  // the carrier ended or stayed silent.
  [[nodiscard]] std::optional<std::string> first_line(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{stdout_fd_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char c;
      if (::read(stdout_fd_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return std::nullopt;
  }

  // Sends the signal and waits for the end (up to 10 s, then kills).
  CarrierExit stop(int signal_number = SIGTERM) {
    CarrierExit result;
    if (pid_ <= 0) return result;
    ::kill(pid_, signal_number);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t ended = 0;
    while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    } else if (WIFEXITED(status)) {
      result.exited = true;
      result.code = WEXITSTATUS(status);
    }
    pid_ = -1;
    result.output = drain();
    return result;
  }

  // Waits for a carrier that ends by itself (refused options).
  CarrierExit wait() {
    CarrierExit result;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
      result.exited = true;
      result.code = WEXITSTATUS(status);
    }
    pid_ = -1;
    result.output = drain();
    return result;
  }

  [[nodiscard]] std::string error_output() const {
    std::ifstream in(root_ / "carrier.err");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string drain() {
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(stdout_fd_, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    return out;
  }

  std::filesystem::path root_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
};

}  // namespace tesk::test
