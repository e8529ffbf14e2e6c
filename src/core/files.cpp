#include "core/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/digest.h"
#include "platform/durable_file.h"

namespace tesk::core {

namespace fs = std::filesystem;

namespace {

IoResult write_through(const fs::path& target, const fs::path& temporary, std::string_view bytes, bool keep_failed) {
  std::error_code error;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), error);
    if (error) return std::unexpected(error);
  }
  if (auto written = platform::write_file_durably(temporary, bytes)) {
    if (!keep_failed) fs::remove(temporary, error);
    return std::unexpected(written);
  }
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(error);
  }
  return {};
}

}  // namespace

IoResult write_atomic(const fs::path& target, std::string_view bytes) {
  // A failed write leaves the temporary file; the next write replaces it.
  return write_through(target, fs::path(target) += ".tmp", bytes, true);
}

IoResult write_atomic_unique(const fs::path& target, std::string_view bytes) {
  return write_through(target, fs::path(target) += "." + random_state_token().substr(0, 16) + ".tmp", bytes, false);
}

namespace {

// Up to `most` bytes of the file, read straight into the text. The size the
// system claims only sizes the first read (procfs claims 0): with a little room
// beyond it, the end shows in one read and a reader may pad the text in place.
std::expected<std::string, std::error_code> read_up_to(const fs::path& path, std::size_t most) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::unexpected(std::error_code(errno, std::generic_category()));
  constexpr std::size_t kRoom = 16;
  constexpr std::size_t kChunk = 65536;
  std::error_code unknown;
  const std::uintmax_t claimed = fs::file_size(path, unknown);
  std::string content;
  content.reserve(unknown || claimed == 0 || claimed > most ? std::min(kChunk, most) : claimed + kRoom);
  while (content.size() < most) {
    if (content.size() == content.capacity()) content.reserve(std::max(kChunk, content.capacity() * 2));
    const std::size_t room = std::min(content.capacity() - content.size(), most - content.size());
    std::size_t got = 0;
    content.resize_and_overwrite(content.size() + room, [&](char* data, std::size_t size) {
      got = std::fread(data + size - room, 1, room, file.get());
      return size - room + got;
    });
    if (got < room) break;  // the end, or an error
  }
  if (std::ferror(file.get())) return std::unexpected(std::error_code(EIO, std::generic_category()));
  return content;
}

}  // namespace

std::expected<std::string, std::error_code> read_file(const fs::path& path) {
  return read_up_to(path, std::string().max_size());
}

std::expected<std::string, std::error_code> read_file_at_most(const fs::path& path, std::size_t limit,
                                                              platform::LastLink links) {
  return platform::read_regular_file(path, limit, links);
}

namespace {

bool try_remove(const fs::path& path) {
  std::error_code error;
  return fs::remove(path, error) && !error;
}

constexpr fs::perms kOwnerAccess = fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec;

}  // namespace

bool remove_entry_force(const fs::path& path, fs::perms perms) {
  // Removes a file or an empty folder (the system decides which it is).
  if (try_remove(path)) return true;
  std::error_code ignored;
  if (!fs::is_symlink(fs::symlink_status(path, ignored))) {
    // A write-protected entry: give the owner full access and try once more.
    fs::permissions(path, perms | kOwnerAccess, ignored);
  }
  return try_remove(path);
}

bool remove_path_best_effort(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error || status.type() == fs::file_type::not_found) return true;
  if (status.type() != fs::file_type::directory) return remove_entry_force(path, status.permissions());

  // Entries of a folder without owner write access cannot be removed.
  if ((status.permissions() & fs::perms::owner_write) == fs::perms::none ||
      (status.permissions() & fs::perms::owner_exec) == fs::perms::none) {
    fs::permissions(path, status.permissions() | kOwnerAccess, error);
    error.clear();
  }
  fs::directory_iterator entries(path, error);
  if (error) return false;
  bool all_gone = true;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    if (!remove_path_best_effort(entries->path())) all_gone = false;
  }
  if (error) all_gone = false;
  return all_gone && remove_entry_force(path, status.permissions());
}

}  // namespace tesk::core
