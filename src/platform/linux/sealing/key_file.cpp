/*
 * Stores the sealing key as raw bytes in a file and reads it back. Both public functions read
 * through read_into, which checks the opened file before taking its bytes. Creation writes and
 * flushes a temporary file, links it to the final name and removes the temporary name; if that
 * name is already taken, the key found there is returned, so processes racing to create the file
 * end up with one key.
 */
#include "platform/linux/sealing/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/linux/fd.h"

namespace tesk::platform::sealing {
namespace {

std::string system_text(const char* what, int error) {
  return std::string(what) + ": " + std::generic_category().message(error);
}

// Gives true with the key filled in, false when there is no file, and an error for a file that
// cannot be used, so that an unusable file is not mistaken for a missing one.
std::expected<bool, std::string> read_into(const std::filesystem::path& path, SealingKey& key) {
  const Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(system_text("cannot open the key file", errno));
  }
  // Checks go through the descriptor, so replacing the path now changes nothing.
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(system_text("cannot inspect the key file", errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected("the key file is not a regular file");
  if (info.st_uid != ::geteuid()) return std::unexpected("the key file belongs to another user");
  if (info.st_size != static_cast<off_t>(kKeySize)) return std::unexpected("the key file has the wrong size");
  // Nobody else should read it; tighten what someone loosened.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0)
    return std::unexpected(system_text("cannot restrict the key file", errno));

  std::size_t got = 0;
  while (got < kKeySize) {
    // A read may bring fewer bytes than asked; zero means the file ended early.
    const ssize_t n = ::read(file.get(), key.data() + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      return std::unexpected(n < 0 ? system_text("cannot read the key file", errno) : "the key file is short");
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::expected<void, std::string> write_all(int fd, const SealingKey& key) {
  std::size_t done = 0;
  while (done < kKeySize) {
    const ssize_t n = ::write(fd, key.data() + done, kKeySize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(system_text("cannot write the key file", n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  // The bytes must reach the disk before the file gets its final name, or a crash could leave that
  // name on an incomplete key.
  if (::fsync(fd) != 0) return std::unexpected(system_text("cannot flush the key file", errno));
  return {};
}

// Flushes the folder entry that the link added. Failure is ignored, as the key file itself is
// already complete. An empty folder stands for the current one.
void sync_folder(const std::filesystem::path& folder) {
  const Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

std::expected<std::optional<SealingKey>, std::string> read_key_file(const std::filesystem::path& path) {
  SealingKey key;
  const auto found = read_into(path, key);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::optional<SealingKey>();
  return std::optional<SealingKey>(key);
}

std::expected<SealingKey, std::string> create_key_file(const std::filesystem::path& path, const SealingKey& key) {
  std::error_code folder_error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), folder_error);
  if (folder_error) return std::unexpected("cannot create the key file's folder: " + folder_error.message());

  // The key is written whole to a private temporary file and then linked into
  // place, so the key file never exists half written, and a file (or a planted
  // link) that is already there is never overwritten.
  std::string temporary = path.string() + ".XXXXXX";
  // mkostemp fills in the X's in place and creates the file with mode 0600. It sits beside the
  // target because a hard link cannot cross file systems.
  const Fd file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(system_text("cannot create the key file", errno));
  const auto written = write_all(file.get(), key);
  // link fails with EEXIST where rename would replace the existing file.
  const int linked = written ? ::link(temporary.c_str(), path.c_str()) : -1;
  // Saved at once, since the unlink below may change errno.
  const int link_error = errno;
  ::unlink(temporary.c_str());
  if (!written) return std::unexpected(written.error());
  if (linked == 0) {
    sync_folder(path.parent_path());
    return key;
  }
  if (link_error != EEXIST) return std::unexpected(system_text("cannot create the key file", link_error));
  // Another process made it first: use theirs.
  SealingKey existing;
  const auto found = read_into(path, existing);
  if (!found) return std::unexpected(found.error());
  // The name was taken at the link but is gone now.
  if (!*found) return std::unexpected("the key file keeps changing");
  return existing;
}

}  // namespace tesk::platform::sealing
