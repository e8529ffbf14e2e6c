#pragma once
// Child processes with their output piped back: started with an exact argument
// vector, a working folder and nothing else of ours inherited, then polled,
// waited for or killed.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/fd.h"

namespace tesk::platform {

struct ProcessRequest {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // without the program; each reaches the child as one argument
  std::filesystem::path working_folder;
};

// The reading end of one of the child's output pipes.
class ReadPipe {
 public:
  ReadPipe() = default;
  ReadPipe(ReadPipe&& other) noexcept;
  ReadPipe& operator=(ReadPipe&& other) noexcept;
  ReadPipe(const ReadPipe&) = delete;
  ReadPipe& operator=(const ReadPipe&) = delete;
  ~ReadPipe();

  // Blocks until bytes arrive; 0 at the end of the stream. An interrupted read
  // is retried.
  [[nodiscard]] std::expected<std::size_t, std::error_code> read(std::span<char> buffer);
  [[nodiscard]] bool is_open() const { return static_cast<bool>(handle_); }
  void close();

 private:
  friend struct ProcessAccess;
  explicit ReadPipe(int handle) : handle_(handle) {}
  Fd handle_;
};

// A started child. Dropping the object neither waits for nor kills the child.
class ChildProcess {
 public:
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  [[nodiscard]] int id() const { return id_; }

  // Nothing while the child runs; its exit code once it has ended. A child
  // ended by a signal reports 128 plus the signal's number, as shells do.
  [[nodiscard]] std::expected<std::optional<int>, std::error_code> try_wait();
  // Blocks until the child has ended.
  [[nodiscard]] std::expected<int, std::error_code> wait();
  // Ends the child at once (SIGKILL); nothing when it has ended already.
  void kill();

  // The pipes, each handed out once.
  [[nodiscard]] ReadPipe take_stdout() { return std::move(stdout_); }
  [[nodiscard]] ReadPipe take_stderr() { return std::move(stderr_); }

 private:
  friend struct ProcessAccess;
  ChildProcess(int id, ReadPipe out, ReadPipe err) : id_(id), stdout_(std::move(out)), stderr_(std::move(err)) {}
  int id_ = -1;
  std::optional<int> exit_code_;  // once reaped
  ReadPipe stdout_;
  ReadPipe stderr_;
};

// Starts the program with standard input from the null device, standard output
// and standard error on two pipes, this process's environment, every other
// descriptor closed in the child (a held lock never outlives us in the game),
// default signal handling, and a session of its own without our terminal.
// The error is the system's reason, also when the program cannot be executed.
[[nodiscard]] std::expected<ChildProcess, std::error_code> spawn_process(const ProcessRequest& request);

// spawn_process for a child that may outlive us: standard input, output and
// error on the null device (no pipe that ends with us), every other descriptor
// closed, default signal handling, a session of its own.
[[nodiscard]] std::expected<ChildProcess, std::error_code> spawn_detached_process(const ProcessRequest& request);

// This process's id.
[[nodiscard]] int current_process_id();

// The wall-clock time as the file system stamps files: written with the same
// coarse clock, so a file changed after this call never looks older than it.
[[nodiscard]] std::chrono::system_clock::time_point file_clock_now();

}  // namespace tesk::platform
