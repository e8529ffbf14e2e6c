/*
 * Compares files on disk with the manifest, spreading the work over a shared pool. The full check
 * gives each file a state, going from path to type to size to digest, and hands all states to
 * assemble_check_report. The stamp check runs the same pool but leaves the decision on each file
 * to the caller's verdict. Workers share only an atomic counter and a result vector sized
 * beforehand, in which each index has its own slot.
 */
#include "game/files/check.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "game/files/check_estimate.h"
#include "game/files/check_pool.h"
#include "game/folder/directory.h"
#include "platform/file_status.h"
#include "platform/io_error_class.h"

namespace tesk::game {
namespace {

// A missing file is picked out first because it counts as repairable, while the other states
// returned here mean the file could not be examined.
FileState state_of(const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory) return FileState::Missing;
  switch (platform::classify_io_error(error)) {
    case platform::IoErrorClass::PermissionDenied:
      return FileState::PermissionDenied;
    case platform::IoErrorClass::InUse:
      return FileState::InUse;
    default:
      return FileState::Unreadable;
  }
}

}  // namespace

unsigned check_worker_count() {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::min(processors == 0 ? 2U : processors, 6U);
}

// The first step that settles the state ends the function, so the costly hash runs only for a
// regular file of the right size. A path the manifest rules refuse becomes Unreadable for that
// file alone and does not fail the whole check.
FileState check_file_state(const std::filesystem::path& root, const ManifestFile& file, const FileHasher& hasher) {
  const auto resolved = check_manifest_path(root, file.path);
  if (!resolved) return FileState::Unreadable;
  const auto path_state = classify_game_path(root, *resolved);
  if (!path_state) return state_of(path_state.error());
  switch (*path_state) {
    case PathState::Missing:
      return FileState::Missing;
    case PathState::Redirected:
      return FileState::Redirected;
    case PathState::Blocked:
      return FileState::NotAFile;
    case PathState::Fine:
      break;
  }
  // The file can still vanish after the path was classified; state_of then turns the error into
  // Missing.
  const auto status = platform::file_status(*resolved);
  if (!status) return state_of(status.error());
  if (status->type != platform::FileStatus::Type::Regular) return FileState::NotAFile;
  if (status->size != file.size) return FileState::ContentMismatch;  // never hashed
  const auto digest = hasher.sha256(*resolved);
  if (!digest) return state_of(digest.error());
  return same_digest(*digest, file.sha256) ? FileState::Ok : FileState::ContentMismatch;
}

std::expected<CheckReport, GameError> check_files(const std::filesystem::path& root, const FetchedManifest& fetched,
                                                  const CheckProgress& progress, const core::CancelFlag& cancel,
                                                  const FileHasher& hasher) {
  const auto& files = fetched.manifest.files;
  // One slot per file, each written by the one worker that took its index, so
  // the states come out in manifest order without sorting.
  std::vector<FileState> states(files.size(), FileState::Unreadable);
  std::atomic<std::uint64_t> done{0};
  const bool cancelled = run_check_pool(files.size(), check_worker_count(), cancel, [&](std::size_t i) {
    states[i] = check_file_state(root, files[i], hasher);
    // fetch_add returns the old value, so each call reports a distinct count from 1 to the total.
    // Workers may still deliver them out of order, for example 6 before 5.
    const auto now_done = done.fetch_add(1) + 1;
    if (progress) progress(now_done, files.size(), files[i].path);
  });
  // After a cancellation some slots may still hold the initial Unreadable, so the states are
  // dropped rather than turned into a report.
  if (cancelled) return std::unexpected(GameError::cancelled());
  return assemble_check_report(root, fetched, states, hasher);
}

std::expected<std::vector<std::pair<std::string, bool>>, GameError> check_with_stamps(
    const std::vector<ManifestFile>& files, const FileVerdict& verdict, const CheckProgress& progress,
    const core::CancelFlag& cancel) {
  std::vector<std::pair<std::string, bool>> results(files.size());
  std::atomic<std::uint64_t> done{0};
  const bool cancelled = run_check_pool(files.size(), check_worker_count(), cancel, [&](std::size_t i) {
    results[i] = verdict(files[i]);
    const auto now_done = done.fetch_add(1) + 1;
    if (progress) progress(now_done, files.size(), files[i].path);
  });
  if (cancelled) return std::unexpected(GameError::cancelled());
  return results;
}

}  // namespace tesk::game
