/*
 * Reads a whole regular file into a string, with an upper bound on its size. The file is opened
 * first and then checked through its descriptor, so the checks and the reads concern the same file
 * even if the path is replaced meanwhile. The reported size is just a first guess, and the loop
 * reads on until the end.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tesk::platform {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path, std::size_t most,
                                                              LastLink links) {
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, which the type check below then
  // refuses. O_NOFOLLOW concerns the last part of the path, not its folders.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == LastLink::Refuse ? O_NOFOLLOW : 0);
  const Descriptor file(::open(path.c_str(), flags));
  if (file.get() < 0) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  const auto claimed = static_cast<std::uint64_t>(info.st_size);
  if (claimed > most) return std::unexpected(std::make_error_code(std::errc::file_too_large));

  // A byte beyond the bound shows a file longer than it claimed. Reads stay
  // whole chunks: some procfs files refuse a read of an odd length.
  constexpr std::size_t kChunk = 65536;
  // For a bound of 100000 this is 131072, two chunks: more than the bound, so an extra byte has
  // room to show up.
  const std::size_t room = most >= std::string().max_size() - kChunk ? most : (most / kChunk + 1) * kChunk;
  std::string bytes;
  bytes.resize(claimed == 0 ? std::min(kChunk, room) : static_cast<std::size_t>(claimed) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      // Must come before the resize: at full room the buffer could not grow, and a read of zero
      // bytes would look like the end.
      if (got > most) return std::unexpected(std::make_error_code(std::errc::file_too_large));
      bytes.resize(std::min(room, std::max(kChunk, bytes.size() * 2)));
    }
    const ssize_t read = ::read(file.get(), bytes.data() + got, bytes.size() - got);
    if (read < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  if (got > most) return std::unexpected(std::make_error_code(std::errc::file_too_large));
  bytes.resize(got);
  return bytes;
}

}  // namespace tesk::platform
