// The game-file half of a launch: manifest, quick check, package or single
// downloads, archives, obsolete files and the receipt.

#include <set>
#include <string>

#include "core/sizes.h"
#include "core/text.h"
#include "core/try.h"
#include "game/beta/beta.h"
#include "game/files/check.h"
#include "game/files/download_pool.h"
#include "game/files/stamps.h"
#include "game/folder/directory.h"
#include "game/install/bootstrap.h"
#include "game/install/channel_jars.h"
#include "game/install/installed_manifest.h"
#include "game/install/receipt.h"
#include "game/launch/launch_downloads.h"
#include "game/launch/launch_sync.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using Results = std::vector<std::pair<std::string, bool>>;

template <class T>
using Expected = std::expected<T, GameError>;

// An extractTo of nothing but whitespace counts as absent.
bool has_extract_to(const ManifestFile& file) {
  return file.extractTo && !core::trim_unicode_whitespace(*file.extractTo).empty();
}

// Checks each file through its stamp and gives back a path with a pass or fail for each;
// collect_failed_paths turns that into the set of files to fetch. The stamp store is passed by
// reference, so the caller decides when to save it.
Expected<Results> quick_check(const fs::path& root, const std::vector<ManifestFile>& files, StampStore& stamps,
                              LaunchReporter& reporter, const core::CancelFlag& cancel) {
  return check_with_stamps(
      files, [&](const ManifestFile& file) { return verify_with_stamp(root, stamps, file); },
      [&](std::uint64_t done, std::uint64_t total, std::string_view path) {
        reporter.check_progress(done, total, path);
      },
      cancel);
}

// Runs at the end of every successful sync, also when no file was downloaded, so the unpacked
// content is brought back from archives that passed the check. The first failure stops the loop.
Expected<void> extract_archives(const fs::path& root, const std::vector<ManifestFile>& files) {
  for (const auto& file : files) {
    if (!has_extract_to(file)) continue;
    auto path = TESK_TRY(check_manifest_path(root, file.path));
    TESK_TRY(extract_zip_to(root, *file.extractTo, path, {}));
  }
  return {};
}

// The installed release, checked but never downloaded.
Expected<SyncedFiles> use_installed_release(const fs::path& root, const GameError& fetch_failure,
                                            LaunchReporter& reporter, const core::CancelFlag& cancel) {
  auto installed = read_installed_manifest(root);
  // Without a usable installed release the caller gets the fetch failure, since that is the reason
  // the launch cannot go on. A receipt of the beta runtime channel does not count as usable here.
  if (!installed || installed->files.empty() || installed->channel == kBetaRuntimeChannel ||
      !validate_manifest(root, *installed)) {
    return std::unexpected(fetch_failure);
  }
  reporter.warn("Game manifest unavailable (" + game_error_text(fetch_failure) + "); starting the installed release " +
                installed->version.value_or("?") + " without checking for updates");
  auto stamps = load_stamps(root);
  auto results = quick_check(root, installed->files, stamps, reporter, cancel);
  // Saved before the result is looked at, so what the check left in the store is kept even when it
  // ended in an error such as a cancel.
  save_stamps(stamps, root, installed->files);
  if (!results) return std::unexpected(results.error());
  const auto damaged = collect_failed_paths(*results).size();
  // One damaged file is enough to refuse: repairing it would need the service that has just failed
  // to answer.
  if (damaged > 0) {
    reporter.warn(std::to_string(damaged) + " game files need repair, which needs the network");
    return std::unexpected(fetch_failure);
  }
  TESK_TRY(extract_archives(root, installed->files));
  reporter.info("Game files are ready");
  return SyncedFiles{std::move(*installed), true};
}

Expected<void> install_full_package(const fs::path& root, const Manifest& manifest, LaunchReporter& reporter,
                                    const core::CancelFlag& cancel, const DownloadOptions& downloads) {
  // Needs a manifest with a bootstrap. The caller ensures it through use_full_package, which
  // answers false without one.
  const Bootstrap& bootstrap = *manifest.bootstrap;
  reporter.info("Downloading full installation package (resumes saved progress)");
  auto url = TESK_TRY(resolve_file_url(bootstrap.url, manifest));
  // The package's path is derived from its hash, so saved progress is picked up only for the same
  // package; a new release with another hash starts its own file.
  const fs::path package = package_zip_path(root, bootstrap.sha256);
  const DownloadRequest request{url,  package, bootstrap.sha256, std::string(kPackageDownloadName), bootstrap.size,
                                false};
  auto downloaded = download_file(
      request,
      [&](std::uint64_t done, std::uint64_t total) {
        reporter.package_progress(LaunchReporter::PackageStage::Download, done, total);
      },
      {}, *cancel, downloads);
  if (!downloaded) return downloaded;
  reporter.info("Extracting and verifying full installation package");
  return install_package_zip(
      root, package, package_staging_path(package), manifest.files, {},
      [&](std::uint64_t done, std::uint64_t total) {
        reporter.package_progress(LaunchReporter::PackageStage::Extract, done, total);
      },
      *cancel);
}

// Jars the cache can supply leave the download set, stamped like a download.
Expected<void> restore_cached_jars(const fs::path& root, const Manifest& manifest, const std::vector<fs::path>& targets,
                                   std::set<std::string>& wanted, StampStore& stamps, const core::CancelFlag& cancel) {
  // Takes paths out of `wanted` for jars that could be restored, so they count neither towards the
  // full package nor as single downloads. targets[i] must be the checked path of
  // manifest.files[i].
  if (wanted.empty()) return {};
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const ManifestFile& file = manifest.files[i];
    if (!wanted.contains(file.path) || !is_channel_jar(file)) continue;
    auto restored = TESK_TRY(restore_from_channel_jar(root, file, targets[i], cancel));
    // Not an error: the cache has no matching jar, so the file stays wanted and is downloaded.
    if (!restored) continue;
    record_stamp(stamps, file, targets[i]);
    wanted.erase(file.path);
  }
  return {};
}

// Old files out, the receipt in, the package folder emptied; after a channel
// switch, cache entries that neither release names go.
Expected<void> write_receipt(const fs::path& root, const Manifest& manifest, StampStore& stamps,
                             LaunchReporter& reporter, const Manifest* switched_from) {
  auto obsolete = plan_obsolete_files(root, manifest.files);
  if (!obsolete) return std::unexpected(obsolete.error());
  for (const auto& path : *obsolete) {
    std::error_code error;
    // A file that is already gone is no error for fs::remove; it sets the error only when the
    // removal itself fails.
    fs::remove(path, error);
    if (error) return std::unexpected(GameError::io(error));
  }
  if (!obsolete->empty()) reporter.info("Removed " + std::to_string(obsolete->size()) + " obsolete game files");
  // Written only after the obsolete files are gone. A removal that fails returns above and leaves
  // the earlier receipt in place, so the folder is not recorded as the new release too early.
  if (auto written = write_installed_manifest(root, manifest); !written) return written;
  save_stamps(stamps, root, manifest.files);
  clean_package_folder(root);
  if (switched_from) prune_channel_jars(root, switched_from->files, manifest.files);
  reporter.info("Game files are ready");
  return {};
}

}  // namespace

bool use_full_package(const fs::path& root, const Manifest& manifest, std::size_t missing) {
  if (!manifest.bootstrap || missing == 0) return false;
  const fs::path package = package_zip_path(root, manifest.bootstrap->sha256);
  std::error_code error;
  // A finished package or a partial one on disk decides at once, even when a single file is
  // missing, so that a download begun in an earlier launch is used.
  if (fs::exists(package, error) || fs::exists(partial_download_path(package, manifest.bootstrap->sha256), error))
    return true;
  const std::size_t total = manifest.files.size();
  if (missing == total) return true;
  // With 1000 files, 128 missing are enough by the first test; with 10 files, 5 missing are enough
  // by the second, as 2 * 5 >= 10, and 4 are not. An installed manifest rules out both, and the
  // files are then fetched singly.
  return (missing > 127 || 2 * missing >= total) && !fs::exists(installed_manifest_path(root), error);
}

Expected<SyncedFiles> sync_game_files(const fs::path& root, GameChannel channel, LaunchReporter& reporter,
                                      const core::CancelFlag& cancel, const LaunchServices& services,
                                      const BetaClientPtr& beta) {
  std::error_code created;
  fs::create_directories(root, created);
  if (created) return std::unexpected(GameError::io(created));

  reporter.info("Fetching game manifest");
  auto fetched = fetch_game_manifest(beta.get(), core::http_client(), services.endpoints);
  if (!fetched) {
    const auto kind = fetched.error().kind;
    // An invalid manifest is treated like an unavailable one. Only the stable channel falls back
    // to the installed release; on beta, and for other kinds of failure such as a cancel, the
    // error goes to the caller.
    const bool unreachable = kind == GameErrorKind::ManifestUnavailable || kind == GameErrorKind::ManifestInvalid;
    if (unreachable && channel == GameChannel::Stable)
      return use_installed_release(root, fetched.error(), reporter, cancel);
    return std::unexpected(fetched.error());
  }
  Manifest& manifest = fetched->manifest;
  // On the beta channel every file and the package come through the beta client.
  DownloadOptions downloads = services.downloads;
  if (beta) downloads.sender = beta_download_sender(beta);

  TESK_TRY(check_manifest_platform(manifest));
  reporter.info("Game release: " + manifest.version.value_or("?") + " (" + manifest.channel.value_or("?") + ")");
  TESK_TRY(check_manifest_contents(root, manifest));
  // Every path is checked before any game file is touched, so one bad entry ends the sync with the
  // folder's files unchanged. The order matches manifest.files, which restore_cached_jars relies
  // on.
  std::vector<fs::path> targets;
  targets.reserve(manifest.files.size());
  for (const auto& file : manifest.files) {
    auto target = TESK_TRY(check_manifest_path(root, file.path));
    targets.push_back(std::move(target));
  }

  auto stamps = load_stamps(root);
  auto results = quick_check(root, manifest.files, stamps, reporter, cancel);
  // Saved before the result is examined, as in the offline path, so a cancelled check does not
  // lose its stamps.
  save_stamps(stamps, root, manifest.files);
  if (!results) return std::unexpected(results.error());
  std::set<std::string> wanted = collect_failed_paths(*results);

  // Before anything is replaced, the jars a channel switch drops go to the cache.
  const auto previous = read_installed_manifest(root);
  const bool switched = previous && channel_switched(*previous, manifest);
  if (switched) {
    TESK_TRY(stash_channel_jars(root, previous->files, manifest.files, cancel));
  }
  // Comes before the choice of the full package, because restored jars lower the number of missing
  // files that the choice is based on.
  TESK_TRY(restore_cached_jars(root, manifest, targets, wanted, stamps, cancel));

  if (use_full_package(root, manifest, wanted.size())) {
    TESK_TRY(install_full_package(root, manifest, reporter, cancel, downloads));
    // The package may not match every file of the manifest, so the folder is checked again.
    // Whatever still fails is left in `wanted` and goes to the single downloads below.
    results = quick_check(root, manifest.files, stamps, reporter, cancel);
    if (!results) return std::unexpected(results.error());
    wanted = collect_failed_paths(*results);
  }

  // Holds pointers into manifest.files, so the manifest must not be moved or changed until the
  // downloads are over. Walking the manifest keeps its order, where the set would give the order
  // of the paths.
  std::vector<const ManifestFile*> list;
  std::uint64_t bytes = 0;
  for (const auto& file : manifest.files) {
    if (!wanted.contains(file.path)) continue;
    list.push_back(&file);
    // Saturating, so huge sizes in a manifest stop at the maximum and do not wrap round to a small
    // number.
    bytes = core::add_saturating(bytes, file.size);
  }
  if (!list.empty()) {
    reporter.info("Downloading " + std::to_string(list.size()) + " files (" + std::to_string(bytes) + " bytes), " +
                  std::to_string(std::min(list.size(), kMaxDownloadWorkers)) + " at a time");
    auto failure = download_files_parallel(root, manifest, list, reporter, stamps, cancel, downloads);
    // Looked at before the failure, so a cancel is reported as a cancel whatever error the
    // interrupted workers returned. Both exits save the stamps, which keeps the record of files
    // that were already finished.
    if (cancel && cancel->load()) {
      save_stamps(stamps, root, manifest.files);
      return std::unexpected(GameError::cancelled());
    }
    if (failure) {
      save_stamps(stamps, root, manifest.files);
      return std::unexpected(std::move(*failure));
    }
  }

  // Archives are unpacked before the receipt is written: if one fails, the installed manifest does
  // not yet name this release.
  TESK_TRY(extract_archives(root, manifest.files));
  TESK_TRY(write_receipt(root, manifest, stamps, reporter, switched ? &*previous : nullptr));
  return SyncedFiles{std::move(manifest), false};
}

}  // namespace tesk::game
