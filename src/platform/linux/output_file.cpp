/*
 * Writes output files through an owned descriptor and can mark a file as executable. Opening
 * creates the file if needed, then either empties it or appends, and refuses a symbolic link as
 * the last path component. Callers should end with close, since the destructor has no way to
 * report an error.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tesk::platform {

OutputFile::OutputFile(OutputFile&& other) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept = default;
OutputFile::~OutputFile() = default;

std::expected<OutputFile, std::error_code> OutputFile::open(const std::filesystem::path& path, Mode mode) {
  const int flags =
      O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (mode == Mode::Append ? O_APPEND : O_TRUNC);
  int handle = -1;
  do {
    handle = ::open(path.c_str(), flags, 0644);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return std::unexpected(last_error());
  return OutputFile(handle);
}

std::error_code OutputFile::write_all(std::string_view bytes) {
  // The handle is empty after close or after being moved from.
  if (!handle_) return std::make_error_code(std::errc::bad_file_descriptor);
  while (!bytes.empty()) {
    const ssize_t written = ::write(handle_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // A failure in a later round leaves the bytes already written in the file.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code OutputFile::close() { return handle_.close(); }

std::error_code make_executable(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return last_error();
  const mode_t read_bits = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  // Shifting by two turns each read bit into the execute bit of the same class, so whoever may
  // read may also run: 0640 gives 0110 and ends as 0750. The owner gets execute in any case.
  const mode_t wanted = (info.st_mode & 07777) | (read_bits >> 2) | S_IXUSR;
  // Skipping a needless chmod lets this succeed on an already executable file that belongs to
  // another user.
  if (wanted == (info.st_mode & 07777)) return {};
  if (::chmod(path.c_str(), wanted) != 0) return last_error();
  return {};
}

}  // namespace tesk::platform
