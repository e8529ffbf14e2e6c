// The downloads of a repair and their stop rule.

#include "game/repair/repair_downloads.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "core/sizes.h"
#include "core/text.h"
#include "core/try.h"
#include "game/files/download_pool.h"
#include "game/folder/directory.h"
#include "game/install/bootstrap.h"
#include "game/launch/launch_downloads.h"

namespace tesk::game {

namespace fs = std::filesystem;

FailureKind repair_failure_kind(const GameError& error, bool disk_full_hint, FailureKind default_kind) {
  // The caller's default names what was going on: the same network error counts as Network for a
  // file and as PackageInvalid while the package is installed.
  if (error.kind == GameErrorKind::DownloadRefused || error.kind == GameErrorKind::Network) return default_kind;
  return failure_kind(error, disk_full_hint, default_kind);
}

bool stops_repair(FailureKind kind, const GameError& error) {
  if (kind == FailureKind::BetaDenied || kind == FailureKind::BetaUnavailable || kind == FailureKind::DiskFull)
    return true;
  // A refused download can carry the kind Network as well, so the error itself is asked: a refusal
  // concerns one file, other network failures would likely meet the next file too.
  return kind == FailureKind::Network && error.kind != GameErrorKind::DownloadRefused;
}

namespace {

bool measures_space(const GameError& error) {
  return error.kind == GameErrorKind::SaveFailed || error.kind == GameErrorKind::Io;
}

// Records a failure of one file (or of the package); answers whether further
// files should stop. Cancelled is handed back unrecorded.
std::expected<bool, GameError> record_failure(RepairRun& run, std::string path, const GameError& error,
                                              std::uint64_t needed_bytes, FailureKind default_kind) {
  // The callers pass this error on, so a cancellation ends their work instead of appearing in the
  // list of failures.
  if (error.kind == GameErrorKind::Cancelled) return std::unexpected(error);
  bool disk_full_hint = false;
  if (measures_space(error)) {
    if (const auto free = run.free_space()) {
      run.requiredBytes = needed_bytes;
      run.availableBytes = *free;
      // Needing 500 bytes with 200 free sets the hint; exactly 500 free does not. The two byte
      // fields are stored either way and keep the values of the last failure measured here.
      disk_full_hint = *free < needed_bytes;
    }
  }
  const FailureKind kind = repair_failure_kind(error, disk_full_hint, default_kind);
  run.failures.push_back({std::move(path), kind, game_error_text(error)});
  return stops_repair(kind, error);
}

// The stop rule alone, for the workers: nothing is recorded.
bool stop_after_failure(const RepairRun& run, const GameError& error, std::uint64_t needed_bytes,
                        FailureKind default_kind) {
  // Repeats the measurement of record_failure without storing it. The failure is listed after the
  // pool has ended, by the thread that runs the repair, so workers never append to run.failures
  // side by side.
  bool disk_full_hint = false;
  if (measures_space(error)) {
    const auto free = run.free_space();
    disk_full_hint = free && *free < needed_bytes;
  }
  return stops_repair(repair_failure_kind(error, disk_full_hint, default_kind), error);
}

DownloadOptions download_options(const RepairRun& run) {
  // A copy, so the beta sender is set for this download and the shared services stay as they are.
  DownloadOptions options = run.services.downloads;
  if (run.beta) options.sender = beta_download_sender(run.beta);
  return options;
}

// Writes to the target and to its partial file only where no link or blocked
// folder lies on the way.
PathGuard download_guard(const fs::path& root, const fs::path& target, std::string_view sha256) {
  // The paths are captured by value because the guard may be called after the arguments it was
  // made from are gone.
  return [root, target, partial = partial_download_path(target, sha256)]() -> std::expected<void, GameError> {
    if (auto fine = guard_game_path(root, target); !fine) return fine;
    return guard_game_path(root, partial);
  };
}

WritePathGuard write_guard(const fs::path& root) {
  return [root](const fs::path& path) { return guard_game_path(root, path); };
}

// The byte count over all workers: each file's own count may go down when its
// download starts again from 0, and the sum never goes below 0.
class ByteTally {
 public:
  explicit ByteTally(std::size_t files) : counted_(files, 0) {}

  std::uint64_t set(std::size_t index, std::uint64_t done) {
    const std::scoped_lock lock(mutex_);
    // Adds before it subtracts, so a falling count does not wrap the unsigned sum: with a total of
    // 100 and this file at 40, a restart at 0 gives 100 + 0 - 40 = 60.
    total_ = total_ + done >= counted_[index] ? total_ + done - counted_[index] : 0;
    counted_[index] = done;
    return total_;
  }
  std::uint64_t now() {
    const std::scoped_lock lock(mutex_);
    return total_;
  }

 private:
  // Guards the counts and their total, which have to change together.
  std::mutex mutex_;
  std::vector<std::uint64_t> counted_;
  std::uint64_t total_ = 0;
};

}  // namespace

// The result points into files, so that vector must outlive it and stay unchanged. Paths are
// compared exactly, including case.
std::expected<const ManifestFile*, GameError> find_plan_file(const std::vector<ManifestFile>& files,
                                                             std::string_view path) {
  const auto found = std::find_if(files.begin(), files.end(), [&](const ManifestFile& f) { return f.path == path; });
  if (found == files.end())
    return std::unexpected(GameError::text(GameErrorKind::ManifestInvalid, "Not in this plan: " + std::string(path)));
  return &*found;
}

// True once the package is installed, false when a failure was recorded; the error is left for
// cancellation. The stop answer of record_failure is dropped, as no further file follows here, and
// the empty path marks the package itself.
std::expected<bool, GameError> repair_full_package(RepairRun& run, const PackageEstimate& estimate,
                                                   const std::vector<ManifestFile>& files) {
  const fs::path zip = package_zip_path(run.root, estimate.sha256);
  run.reporter.report({"downloadingPackage", 0, 1, 0, estimate.size, ""});
  const DownloadRequest request{estimate.url,  zip,  estimate.sha256, std::string(kPackageDownloadName),
                                estimate.size, false};
  auto downloaded = download_file(
      request,
      [&](std::uint64_t done, std::uint64_t) {
        run.reporter.report({"downloadingPackage", 0, 1, done, estimate.size, ""});
      },
      download_guard(run.root, zip, estimate.sha256), *run.cancel, download_options(run));
  if (!downloaded) {
    TESK_TRY(record_failure(run, "", downloaded.error(), estimate.size, FailureKind::Network));
    return false;
  }
  auto installed = install_package_zip(
      run.root, zip, package_staging_path(zip), files, write_guard(run.root),
      [&](std::uint64_t done, std::uint64_t total) {
        run.reporter.report({"installingPackage", done, total, 0, 0, ""});
      },
      *run.cancel);
  if (!installed) {
    TESK_TRY(record_failure(run, "", installed.error(), estimate.size, FailureKind::PackageInvalid));
    return false;
  }
  return true;
}

// Resolves all paths, downloads in a pool, then goes through the items in order on the calling
// thread to unpack archives and record results. Two numberings are in use: files, targets, early
// and slots follow the items, while requests, bytes and outcomes follow the requests, with item_of
// leading from the second to the first.
std::expected<void, GameError> repair_files_parallel(RepairRun& run, const std::vector<CheckIssue>& items,
                                                     const Manifest& manifest) {
  const std::size_t n = items.size();
  std::vector<const ManifestFile*> files;
  std::vector<fs::path> targets;
  for (const auto& item : items) {
    // Every item is resolved before the first download, so a path that is refused or not in the
    // manifest ends the call before any file is fetched.
    auto file = TESK_TRY(find_plan_file(manifest.files, item.path));
    auto target = TESK_TRY(check_manifest_path(run.root, (file)->path));
    files.push_back(file);
    targets.push_back(std::move(target));
  }
  std::uint64_t total_bytes = 0;
  // Saturating, so an absurd sum stays at the maximum instead of wrapping to a small total.
  for (const auto& item : items) total_bytes = core::add_saturating(total_bytes, item.size);
  run.reporter.report({"repairing", 0, n, 0, total_bytes, ""});

  // A file whose URL cannot be made fails on its own; the others go to the pool.
  std::vector<std::optional<GameError>> early(n);
  std::vector<DownloadRequest> requests;
  std::vector<std::size_t> item_of;  // request index -> item index
  for (std::size_t i = 0; i < n; ++i) {
    auto request = download_request_for(run.root, manifest, *files[i]);
    if (!request) {
      early[i] = std::move(request.error());
      continue;
    }
    request->target = targets[i];
    requests.push_back(std::move(*request));
    // If item 1 of 0, 1 and 2 gets no request, requests 0 and 1 belong to items 0 and 2.
    item_of.push_back(i);
  }

  ByteTally bytes(requests.size());
  std::atomic<std::uint64_t> done_files{0};
  const auto report = [&](std::size_t r, std::uint64_t done_bytes, std::uint64_t finished) {
    run.reporter.report({"repairing", finished, n, done_bytes, total_bytes, files[item_of[r]]->path});
  };
  DownloadPoolOptions options;
  options.download = download_options(run);
  options.path_guard = [&](std::size_t r) {
    return download_guard(run.root, requests[r].target, requests[r].sha256)();
  };
  // Sets the full size, so a finished file counts whole whatever its last progress call said.
  // fetch_add returns the old count, hence the + 1.
  options.on_success = [&](std::size_t r) { report(r, bytes.set(r, requests[r].size), done_files.fetch_add(1) + 1); };
  options.stop_after_failure = [&](std::size_t r, const GameError& failure) {
    const bool stop = stop_after_failure(run, failure, requests[r].size, FailureKind::Network);
    // A failed file counts as finished too, while its bytes stay as last reported.
    report(r, bytes.now(), done_files.fetch_add(1) + 1);
    return stop;
  };

  // The pool gets this flag rather than run.cancel, so the test after the pool asks about a
  // cancelled repair and not about a stop after a failure.
  std::atomic<bool> stop{false};
  std::vector<DownloadOutcome> outcomes;
  {
    std::atomic<int> active{1};
    std::jthread relay([&] { relay_cancel(active, run.cancel, stop); });
    outcomes = download_all(
        requests, kMaxDownloadWorkers,
        [&](std::size_t r, std::uint64_t done, std::uint64_t) { report(r, bytes.set(r, done), done_files.load()); },
        stop, options);
    // The jthread is joined at the closing brace, and active is what tells the relay that the
    // downloads are over, so it must drop to 0 before that.
    active = 0;
  }
  if (run.cancel->load()) return std::unexpected(GameError::cancelled());

  std::vector<std::optional<DownloadOutcome>> slots(n);
  // Relies on one outcome for each request, in request order. A slot then stays empty just where
  // early holds an error, which is why it is read only without one.
  for (std::size_t r = 0; r < outcomes.size(); ++r) slots[item_of[r]] = std::move(outcomes[r]);
  for (std::size_t i = 0; i < n; ++i) {
    const ManifestFile& file = *files[i];
    std::optional<GameError> failure = early[i];
    if (!failure) {
      const DownloadOutcome& outcome = *slots[i];
      if (!outcome.attempted || (outcome.failure && outcome.failure->kind == GameErrorKind::Cancelled)) {
        // Files that were not started, or were broken off by the stop, are counted apart and not
        // listed as failures.
        ++run.notAttempted;
        continue;
      }
      failure = outcome.failure;
    }
    if (!failure && file.extractTo && !core::trim_unicode_whitespace(*file.extractTo).empty()) {
      auto extracted = extract_zip_to(run.root, *file.extractTo, targets[i], write_guard(run.root));
      if (!extracted) {
        failure = extracted.error();
      } else if (!extracted->empty()) {
        // The archive is right but not all of it could be unpacked: each refused entry is listed.
        for (const auto& name : *extracted) {
          const auto refused = GameError::text(GameErrorKind::UnsafePath, "Unsafe path in ZIP: " + name);
          TESK_TRY(record_failure(run, file.path, refused, file.size, FailureKind::Network));
        }
        // Two refused entries give two failures under the same path, and the file does not count
        // as repaired.
        continue;
      }
    }
    if (!failure) {
      ++run.repaired;
      continue;
    }
    // The stop answer no longer matters here, since all downloads have ended.
    TESK_TRY(record_failure(run, file.path, *failure, file.size, FailureKind::Network));
  }
  // Reports the full totals even when files failed, so the progress reaches its end; the result
  // itself is in run's counters and failures.
  run.reporter.report({"repairing", n, n, total_bytes, total_bytes, ""});
  return {};
}

}  // namespace tesk::game
