/*
 * Moves a folder tree by copying it, for the case where a plain rename has failed. The copy grows
 * under a staging name and takes the target's name only after its counts match the source, so a
 * half-filled tree never appears as the target. One byte count and one buffer are passed down
 * through the recursion, and each step returns its first error upwards to move_by_copy, which does
 * the clean-up. The source is only read; deleting it is left to the caller.
 */
#include "game/folder/directory_change_copy.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/sizes.h"
#include "core/try.h"
#include "game/folder/directory.h"
#include "platform/output_file.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

// Also the distance between two cancel checks inside a file. One buffer of this size serves the
// whole move.
constexpr std::size_t kCopyBlock = 1024 * 1024;

core::CommandError failed(const std::error_code& error) { return core::error_io("directory.failed", error); }
core::CommandError cancelled() { return core::error_key("directory.cancelled"); }

// Call it directly after the failing call, because later library calls may overwrite errno.
std::error_code last_system_error() { return {errno, std::generic_category()}; }

// Bytes copied so far, against the total the scan found.
struct CopyCount {
  // Runs over the whole tree, not per file. It can pass total when a file grows during the copy;
  // the percentage is capped where it is computed.
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Recreates the link with its stored text instead of copying what it points to, so a relative link
// resolves from its new place.
core::Result<void> copy_link(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  const fs::path target = fs::read_symlink(source, error);
  if (error) return std::unexpected(failed(error));
  std::error_code kind_error;
  // Only chooses between the two link calls. A dangling link gives false and is still recreated,
  // so kind_error needs no check.
  const bool folder = fs::is_directory(fs::status(source, kind_error));
  if (folder) {
    fs::create_directory_symlink(target, destination, error);
  } else {
    fs::create_symlink(target, destination, error);
  }
  if (error) return std::unexpected(failed(error));
  return {};
}

// The content in 1 MiB blocks, then the mode (the exec bits of the Java
// runtime must survive a move) and the modification time.
core::Result<void> copy_file(const fs::path& source, const fs::path& destination, fs::perms mode, const ChangeJob& job,
                             CopyCount& count, std::vector<char>& buffer) {
  const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(source.c_str(), "rb"));
  if (!in) return std::unexpected(failed(last_system_error()));
  auto out = platform::OutputFile::open(destination, platform::OutputFile::Mode::Truncate);
  if (!out) return std::unexpected(failed(out.error()));
  for (;;) {
    const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (read > 0) {
      if (auto error = out->write_all(std::string_view(buffer.data(), read))) return std::unexpected(failed(error));
      count.done += read;
      job.progress.report(directory_stage::kCopying, count.done, count.total);
    }
    if (job.cancelled()) return std::unexpected(cancelled());
    // A short read is the end or an error, and ferror tells which. A 2.5 MiB file takes reads of
    // 1, 1 and 0.5 MiB; one of exactly 2 MiB needs a third read that returns 0.
    if (read < buffer.size()) {
      if (std::ferror(in.get()) != 0) return std::unexpected(failed(std::make_error_code(std::errc::io_error)));
      break;
    }
  }
  // Closed before the mode and time are set: a delayed write error can surface here, and a write
  // after the time was set would change it again.
  if (auto error = out->close()) return std::unexpected(failed(error));
  std::error_code error;
  fs::permissions(destination, mode, fs::perm_options::replace, error);
  if (error) return std::unexpected(failed(error));
  const auto modified = fs::last_write_time(source, error);
  if (!error) fs::last_write_time(destination, modified, error);  // a failure only loses the time
  return {};
}

// Works depth first. The first failure ends the whole copy and leaves the partial tree for
// move_by_copy to remove.
core::Result<void> copy_tree(const fs::path& source, const fs::path& destination, const ChangeJob& job,
                             CopyCount& count, std::vector<char>& buffer) {
  std::error_code error;
  fs::create_directories(destination, error);
  if (error) return std::unexpected(failed(error));
  fs::directory_iterator entries(source, error);
  if (error) return std::unexpected(failed(error));
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (job.cancelled()) return std::unexpected(cancelled());
    const fs::path from = entries->path();
    const fs::path to = destination / from.filename();
    // The entry's own status, not that of a link's destination: following links could copy folders
    // from outside the tree or loop through a link to a parent.
    const auto status = entries->symlink_status(error);
    if (error) return std::unexpected(failed(error));
    core::Result<void> copied;
    if (fs::is_symlink(status)) {
      copied = copy_link(from, to);
    } else if (fs::is_directory(status)) {
      copied = copy_tree(from, to, job, count, buffer);
    } else if (fs::is_regular_file(status)) {
      copied = copy_file(from, to, status.permissions(), job, count, buffer);
    } else {
      // A pipe or device would block or never end; a game folder holds none.
      copied = std::unexpected(failed(std::make_error_code(std::errc::not_supported)));
    }
    if (!copied) return copied;
  }
  // A failed increment also yields the end iterator, so the loop stops as if it were done; only
  // this check tells a listing error from the real end.
  if (error) return std::unexpected(failed(error));
  // The folder's own mode last, so a read-only folder was still writable while filling it.
  const auto mode = fs::status(source, error).permissions();
  if (!error) fs::permissions(destination, mode, fs::perm_options::replace, error);
  if (error) return std::unexpected(failed(error));
  return {};
}

}  // namespace

// /g/new gives /g/new.tesk-moving. Being a sibling, it lies on the same file system as the
// target's place, so the last rename needs no second copy. The path must not end in a separator,
// or the name would land inside the target.
fs::path staging_folder(const fs::path& target) {
  fs::path staging = target;
  staging += ".tesk-moving";
  return staging;
}

core::Result<TreeSize> scan_tree(const fs::path& folder, const ChangeJob& job) {
  TreeSize size;
  std::error_code error;
  // Links to folders are not entered: the iterator follows none by default.
  fs::recursive_directory_iterator entries(folder, error);
  if (error) return std::unexpected(failed(error));
  for (; entries != fs::recursive_directory_iterator(); entries.increment(error)) {
    if (job.cancelled()) return std::unexpected(cancelled());
    const auto status = entries->symlink_status(error);
    if (error) return std::unexpected(failed(error));
    if (fs::is_directory(status)) continue;
    ++size.files;
    // A link adds to files but not to bytes: three files of 10 bytes and one link give 4 files and
    // 30 bytes.
    if (fs::is_symlink(status)) continue;
    const auto bytes = entries->file_size(error);
    if (error) return std::unexpected(failed(error));
    // Saturating, because a wrapped sum would look small and pass the space check.
    size.bytes = core::add_saturating(size.bytes, bytes);
  }
  if (error) return std::unexpected(failed(error));
  return size;
}

core::Result<void> move_by_copy(const fs::path& current, const fs::path& target, const ChangeJob& job) {
  const fs::path staging = staging_folder(target);
  std::error_code error;
  // Leftovers would mix with the new copy and spoil its count, so the move stops unless they are
  // gone. The link's own status is asked so that a dangling link under this name is found too.
  if (fs::exists(fs::symlink_status(staging, error)) && !core::remove_path_best_effort(staging))
    return std::unexpected(
        core::error_string("directory.failed", "Cannot clear an earlier unfinished copy in " + path_text(staging)));

  // Set when the space check has already removed the staging folder, so the shared clean-up does
  // not run and report a second time.
  bool cleaned_up = false;
  // The lambda catches every early return, TESK_TRY included, so that one place below can clean
  // up.
  const auto copied = [&]() -> core::Result<void> {
    job.progress.report(directory_stage::kScanning);
    const auto source = TESK_TRY(scan_tree(current, job));
    fs::create_directories(staging, error);
    if (error) return std::unexpected(failed(error));

    // A tree of 1000 MiB needs 1064 MiB. When the free space is unknown the copy goes ahead, and a
    // full volume then shows up as a write error.
    const std::uint64_t required = core::add_saturating(source.bytes, kMoveReserveBytes);
    if (const auto available = job.free_space(staging); available && *available < required) {
      job.progress.report(directory_stage::kRollingBack);
      core::remove_path_best_effort(staging);
      cleaned_up = true;
      return std::unexpected(
          core::error_string("directory.notEnoughSpace", std::to_string(required) + "/" + std::to_string(*available)));
    }

    CopyCount count{0, source.bytes};
    std::vector<char> buffer(kCopyBlock);
    if (auto tree = copy_tree(current, staging, job, count, buffer); !tree) return tree;

    // Compares the number of entries and the total size. A source file that grew after the first
    // scan also ends up here as a mismatch.
    const auto copy = TESK_TRY(scan_tree(staging, job));
    if (copy != source)
      return std::unexpected(core::error_string(
          "directory.copyMismatch", "Copied " + std::to_string(copy.files) + " files / " + std::to_string(copy.bytes) +
                                        " bytes, expected " + std::to_string(source.files) + " / " +
                                        std::to_string(source.bytes)));
    fs::rename(staging, target, error);
    if (error) return std::unexpected(failed(error));
    return {};
  }();
  if (!copied && !cleaned_up) {
    job.progress.report(directory_stage::kRollingBack);
    core::remove_path_best_effort(staging);
  }
  return copied;
}

}  // namespace tesk::game
