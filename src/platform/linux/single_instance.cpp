/*
 * Lets one process per lock file act as the running instance, and turns a later start into a
 * request that the running one show itself. claim_single_instance tries the lock first: the holder
 * listens on an abstract Unix socket named after the lock file and serves callers on its own
 * thread, while a process that finds the lock held connects to that socket and sends one line. The
 * lock decides who is first and the socket only carries the request, so the socket is bound only
 * with the lock in hand. Both sides check that the peer runs as the same user.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/file_lock.h"
#include "platform/linux/fd.h"

namespace tesk::platform {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The line feed ends a message, so the reader can stop without waiting for the peer to close. Both
// sides compare the whole line, so a cut or longer message does not count.
constexpr std::string_view kShow = "show\n";
constexpr std::string_view kShown = "ok\n";

// Reads errno, so call it directly after the failing call.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Returns the length to hand to bind or connect. The name must fit in sun_path behind the leading
// zero byte; a 30-character name gives 2 + 1 + 30 = 33.
socklen_t abstract_address(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace. The length, not a terminator,
  // ends the name.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Only a process of our own user may ask us to show, and only ours may answer.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies these credentials, not the peer. A failed query counts as another user.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Reads up to a line feed, waiting at most `limit` in all.
std::string read_line(int fd, std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = Clock::now() + limit;
  // The size is checked before each read, so a peer that never sends a line feed is cut off after
  // at most 63 + 64 = 127 bytes.
  while (line.size() < 64 && (line.empty() || line.back() != '\n')) {
    // Worked out anew on each pass, so a peer that sends byte by byte cannot stretch the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) break;
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[64];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    // On a close, an error or a timeout the part read so far is returned; callers see it as a
    // mismatch.
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; otherwise SIGPIPE could end
    // the process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Holds the lock, the socket and the serving thread for as long as this process is the running
// instance.
class ListeningInstance final : public SingleInstance {
 public:
  ListeningInstance(FileLock lock, Fd listener, Fd stop_read, Fd stop_write, std::string name,
                    std::function<void()> on_show)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        stop_read_(std::move(stop_read)),
        stop_write_(std::move(stop_write)),
        name_(std::move(name)),
        on_show_(std::move(on_show)) {
    // Started in the body, once every member that serve() reads has been set.
    thread_ = std::thread([this] { serve(); });
  }

  // Wakes the thread through the pipe and joins it before the members it uses are destroyed. A
  // callback in progress is waited for, so on_show must not destroy this object.
  ~ListeningInstance() override {
    const char stop = 's';
    while (::write(stop_write_.get(), &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }

  [[nodiscard]] const std::string& socket_name() const override { return name_; }

 private:
  // Serves callers one after another on the object's own thread, so on_show runs there and not on
  // the thread that made the claim.
  void serve() {
    for (;;) {
      pollfd waits[2] = {{listener_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at before the listener, so a stop wins over a caller that arrives at the same time.
      if (waits[1].revents != 0) return;
      if ((waits[0].revents & POLLIN) == 0) continue;
      Fd caller(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!caller || !same_user(caller.get())) continue;
      // A caller that says nothing is dropped after a short wait; the next
      // start is not kept waiting behind it for long.
      if (read_line(caller.get(), 2s) != kShow) continue;
      // Runs before the reply, so a caller that reads "ok" knows the callback has returned.
      if (on_show_) on_show_();
      (void)send_all(caller.get(), kShown);
    }
  }

  // Declared before the listener and so destroyed after it: the socket goes first, then the lock.
  FileLock lock_;
  Fd listener_;
  Fd stop_read_;
  Fd stop_write_;
  std::string name_;
  std::function<void()> on_show_;
  std::thread thread_;
};

// NoAnswer covers every failure alike, from a refused connection to a wrong reply; the claim loop
// simply tries again.
enum class Call { Shown, NoAnswer };

Call ask_to_show(const std::string& name, std::chrono::milliseconds patience) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return Call::NoAnswer;
  sockaddr_un address{};
  const socklen_t size = abstract_address(name, address);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) return Call::NoAnswer;
  if (!same_user(fd.get()) || !send_all(fd.get(), kShow)) return Call::NoAnswer;
  // The patience applies to the reply alone, which comes only after the other side's on_show.
  return read_line(fd.get(), patience) == kShown ? Call::Shown : Call::NoAnswer;
}

// The listening socket; EADDRINUSE while an instance that let the lock go is
// still on its way out.
std::expected<Fd, int> listen_on(const std::string& name) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(errno);
  sockaddr_un address{};
  const socklen_t size = abstract_address(name, address);
  // errno is copied into the result before fd goes out of scope, so closing the socket cannot
  // change it.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) return std::unexpected(errno);
  if (::listen(fd.get(), 16) != 0) return std::unexpected(errno);
  return fd;
}

}  // namespace

std::string instance_socket_name(const std::filesystem::path& lock_file) {
  // FNV-1a over the path: the name only has to be stable and short.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : lock_file.native()) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = "tesk-launcher-";
  // Takes the hash four bits at a time from the top and keeps leading zeros, so the name is 14 +
  // 16 = 30 characters for any path.
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xf];
  return name;
}

InstanceClaim claim_single_instance(const std::filesystem::path& lock_file, std::function<void()> on_show,
                                    std::chrono::milliseconds patience) {
  std::error_code error;
  // The error is not looked at here: without the folder, the lock attempt below fails and reports
  // it.
  std::filesystem::create_directories(lock_file.parent_path(), error);
  const auto deadline = Clock::now() + patience;
  std::string last_problem = "no answer from the running instance";
  for (;;) {
    auto lock = try_lock_file(lock_file);
    // Only a lock held by someone else is worth waiting for; any other failure ends the claim at
    // once.
    if (!lock && !lock.error().held_elsewhere)
      return {InstanceClaim::Outcome::Unavailable, nullptr,
              "cannot lock " + lock_file.string() + ": " + lock.error().error.message()};
    // Both sides name the socket after the same file, whatever path spelled it.
    const auto canonical = std::filesystem::weakly_canonical(lock_file, error);
    // The hash depends on the spelling of the path, so a symlink or a relative path would
    // otherwise lead to a different socket.
    const std::string name = instance_socket_name(error ? lock_file : canonical);
    if (lock) {
      if (auto listener = listen_on(name)) {
        int pipe_ends[2];
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
          return {InstanceClaim::Outcome::Unavailable, nullptr, errno_text("pipe2")};
        return {InstanceClaim::Outcome::First,
                std::make_unique<ListeningInstance>(std::move(*lock), std::move(*listener), Fd(pipe_ends[0]),
                                                    Fd(pipe_ends[1]), name, std::move(on_show)),
                {}};
      } else if (listener.error() != EADDRINUSE) {
        return {InstanceClaim::Outcome::Unavailable, nullptr,
                "cannot listen: " + std::error_code(listener.error(), std::generic_category()).message()};
      }
      last_problem = "the previous instance is still leaving";
    } else {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // At least 200 ms even near the deadline: with 50 ms left the reply still gets 200, so the
      // claim may end a little after its patience.
      if (ask_to_show(name, std::max(left, 200ms)) == Call::Shown)
        return {InstanceClaim::Outcome::ShownOther, nullptr, {}};
    }
    // Checked after the attempt, so even a patience of zero gets one full try.
    if (Clock::now() >= deadline) return {InstanceClaim::Outcome::Unavailable, nullptr, last_problem};
    // The holder may be between taking the lock and listening, or on its way out.
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace tesk::platform
