#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/own_environment.h"

extern char** environ;

namespace tesk::platform {

struct ProcessAccess {
  static ReadPipe pipe(int handle) { return ReadPipe(handle); }
  static ChildProcess child(int id, ReadPipe out, ReadPipe err) {
    return ChildProcess(id, std::move(out), std::move(err));
  }
};

namespace {

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Both ends close on exec; the child's copy is made by dup2, which clears that.
std::expected<std::pair<ReadPipe, Fd>, std::error_code> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(last_error());
  return std::pair{ProcessAccess::pipe(ends[0]), Fd(ends[1])};
}

class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

// The child starts with default signal handling and an empty signal mask,
// whatever this process blocks or ignores (a game must not inherit an
// ignored SIGPIPE or a blocked SIGTERM), and in a session of its own, without
// our terminal: a Ctrl-C meant for the launcher does not end the game.
int detach_child(posix_spawnattr_t* attributes) {
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  if (const int error = ::posix_spawnattr_setsigdefault(attributes, &all)) return error;
  if (const int error = ::posix_spawnattr_setsigmask(attributes, &none)) return error;
  return ::posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
}

}  // namespace

// ---- ReadPipe ----

ReadPipe::ReadPipe(ReadPipe&& other) noexcept = default;
ReadPipe& ReadPipe::operator=(ReadPipe&& other) noexcept = default;
ReadPipe::~ReadPipe() = default;

void ReadPipe::close() { handle_.reset(); }

std::expected<std::size_t, std::error_code> ReadPipe::read(std::span<char> buffer) {
  if (!handle_) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  while (true) {
    const ssize_t got = ::read(handle_.get(), buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

// ---- ChildProcess ----

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, -1)),
      exit_code_(std::exchange(other.exit_code_, std::nullopt)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    id_ = std::exchange(other.id_, -1);
    exit_code_ = std::exchange(other.exit_code_, std::nullopt);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

ChildProcess::~ChildProcess() = default;

std::expected<std::optional<int>, std::error_code> ChildProcess::try_wait() {
  if (exit_code_) return exit_code_;
  if (id_ <= 0) return std::unexpected(std::make_error_code(std::errc::no_child_process));
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(id_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return std::unexpected(last_error());
  if (done == 0) return std::optional<int>{};
  exit_code_ = exit_code_of(status);
  return exit_code_;
}

std::expected<int, std::error_code> ChildProcess::wait() {
  if (exit_code_) return *exit_code_;
  if (id_ <= 0) return std::unexpected(std::make_error_code(std::errc::no_child_process));
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(id_, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return std::unexpected(last_error());
  exit_code_ = exit_code_of(status);
  return *exit_code_;
}

void ChildProcess::kill() {
  // Only a child not reaped yet: a reaped id may belong to someone else now.
  if (id_ > 0 && !exit_code_) ::kill(id_, SIGKILL);
}

// ---- spawn ----

namespace {

// The texts as the null-terminated array of pointers that exec takes.
std::vector<char*> null_terminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program with standard output and error on these descriptors, or
// on the null device for -1; the pid or the system's error.
std::expected<pid_t, std::error_code> spawn_with_output(const ProcessRequest& request, int out_write, int err_write) {
  SpawnActions actions;
  SpawnAttributes attributes;
  int error = (!actions.ok() || !attributes.ok()) ? ENOMEM : 0;
  if (error == 0) error = ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (error == 0)
    error = out_write >= 0 ? ::posix_spawn_file_actions_adddup2(actions.get(), out_write, 1)
                           : ::posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  if (error == 0)
    error = err_write >= 0 ? ::posix_spawn_file_actions_adddup2(actions.get(), err_write, 2)
                           : ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  // Everything above the three standard streams goes, also descriptors that
  // someone opened without close-on-exec (the game-folder lock among them).
  if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  if (error == 0 && !request.working_folder.empty())
    error = ::posix_spawn_file_actions_addchdir_np(actions.get(), request.working_folder.c_str());
  if (error == 0) error = detach_child(attributes.get());

  pid_t id = -1;
  if (error == 0) {
    std::vector<std::string> texts;
    texts.reserve(request.arguments.size() + 1);
    texts.push_back(request.program.string());
    texts.insert(texts.end(), request.arguments.begin(), request.arguments.end());
    auto argv = null_terminated(texts);
    // The program sees the user's environment, not what was set for the web view.
    auto variables = user_environment(environ);
    auto envp = null_terminated(variables);
    // glibc reports a failed exec (missing program, no permission) as the result.
    error = ::posix_spawn(&id, request.program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  }
  if (error != 0) return std::unexpected(std::error_code(error, std::generic_category()));
  return id;
}

}  // namespace

std::expected<ChildProcess, std::error_code> spawn_process(const ProcessRequest& request) {
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());
  const auto id = spawn_with_output(request, out->second.get(), err->second.get());
  // Our copies of the writing ends go, so the pipes end when the child's do.
  out->second.reset();
  err->second.reset();
  if (!id) return std::unexpected(id.error());
  return ProcessAccess::child(*id, std::move(out->first), std::move(err->first));
}

std::expected<ChildProcess, std::error_code> spawn_detached_process(const ProcessRequest& request) {
  const auto id = spawn_with_output(request, -1, -1);
  if (!id) return std::unexpected(id.error());
  return ProcessAccess::child(*id, ReadPipe(), ReadPipe());
}

std::chrono::system_clock::time_point file_clock_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

int current_process_id() { return static_cast<int>(::getpid()); }

}  // namespace tesk::platform
