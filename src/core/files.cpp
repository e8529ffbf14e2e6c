#include "core/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/ascii.h"
#include "core/digest.h"
#include "platform/durable_file.h"

namespace tesk::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporarySuffix = ".tesk-tmp";
constexpr std::size_t kRandomDigits = 16;
// File names may have 255 bytes; the dot, the digits and the suffix need room.
constexpr std::size_t kMostKeptNameBytes = 200;

// The start of the name, cut where no UTF-8 sequence is split.
std::string_view kept_name(std::string_view name) {
  if (name.size() <= kMostKeptNameBytes) return name;
  std::size_t cut = kMostKeptNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

fs::path temporary_for(const fs::path& target) {
  std::string name = ".";
  name += kept_name(target.filename().native());
  name += '.';
  name += random_state_token().substr(0, kRandomDigits);
  name += kTemporarySuffix;
  return target.parent_path() / name;
}

}  // namespace

IoResult write_atomic(const fs::path& target, std::string_view bytes) {
  std::error_code error;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), error);
    if (error) return std::unexpected(error);
  }
  // A taken name is a planted file or an unlucky draw: another draw settles it.
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    error = platform::replace_file_durably(temporary_for(target), target, bytes);
    if (!error) return {};
    if (error != std::errc::file_exists || attempt == kAttempts) return std::unexpected(error);
  }
}

bool is_temporary_name(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_suffix(kTemporarySuffix.size());
  // At least one byte of the target's name between the leading dot and the digits.
  if (name.size() < 1 + 1 + 1 + kRandomDigits) return false;
  const std::string_view digits = name.substr(name.size() - kRandomDigits);
  return name[name.size() - kRandomDigits - 1] == '.' && std::ranges::all_of(digits, is_lower_hex_digit);
}

std::size_t sweep_stale_temporaries(const fs::path& folder, bool recursive) {
  std::size_t removed = 0;
  const auto consider = [&](const fs::directory_entry& entry) {
    if (!is_temporary_name(entry.path().filename().native())) return;
    if (platform::remove_unlocked_file(entry.path())) ++removed;
  };
  std::error_code error;
  if (recursive) {
    fs::recursive_directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) consider(*entries);
  } else {
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) consider(*entries);
  }
  return removed;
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
