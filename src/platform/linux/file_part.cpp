/*
 * Reads up to a limit of bytes from the start or the end of a regular file and reports the file's
 * full size with them. Offset and buffer follow from one fstat on the open descriptor, so bytes
 * added afterwards are not picked up.
 */
#include "platform/file_part.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/fd.h"

namespace tesk::platform {

std::expected<FilePart, std::error_code> read_file_part(const std::filesystem::path& path, std::uint64_t limit,
                                                        bool from_end) {
  // The path names the file itself, never a link to it, and a FIFO never
  // holds the caller.
  const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  FilePart part;
  part.size = static_cast<std::uint64_t>(info.st_size);
  // With size 1000 and limit 300, reading from the end starts at 700. A file within the limit is
  // read from 0 either way, which also keeps the unsigned subtraction from wrapping.
  const std::uint64_t offset = from_end && part.size > limit ? part.size - limit : 0;
  part.bytes.resize(static_cast<std::size_t>(std::min(part.size, limit)));
  std::size_t got = 0;
  while (got < part.bytes.size()) {
    const ssize_t read =
        ::pread(file.get(), part.bytes.data() + got, part.bytes.size() - got, static_cast<off_t>(offset + got));
    if (read < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    // The file shrank after fstat; the resize below drops the part of the buffer that was never
    // filled.
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  part.bytes.resize(got);
  return part;
}

}  // namespace tesk::platform
