/*
 * Turns the states of the checked files into the finished report. One pass over the manifest
 * counts the states, lists the issues and adds up the bytes a repair would still fetch, less
 * cached jars and partial downloads. The total is then weighed against the full package, which
 * replaces it when enough files are affected and it costs less. Last come the receipt of the
 * installed version and the time. Folder contents are only read, and most problems met there lower
 * the precision of the estimate instead of failing it.
 */
#include "game/files/check_estimate.h"

#include <algorithm>
#include <chrono>

#include "core/sizes.h"
#include "core/try.h"
#include "game/files/download.h"
#include "game/folder/directory.h"
#include "game/install/channel_jars.h"
#include "game/install/receipt.h"
#include "platform/file_status.h"

namespace tesk::game {
namespace {

// The length of a file, links followed; none when it cannot be read.
std::optional<std::uint64_t> length_of(const std::filesystem::path& path) {
  const auto status = platform::file_status(path);
  if (!status) return std::nullopt;
  return status->size;
}

// Bytes a partial download beside the target already holds.
std::uint64_t already_downloaded(const std::filesystem::path& root, const ManifestFile& file) {
  const auto resolved = check_manifest_path(root, file.path);
  if (!resolved) return 0;
  const auto partial = partial_download_path(*resolved, file.sha256);
  const auto state = classify_game_path(root, partial);
  // A partial that is missing, redirected or blocked counts as nothing downloaded, so the estimate
  // errs towards the full size.
  if (!state || *state != PathState::Fine) return 0;
  // Capped at the file's size so that the caller's subtraction cannot wrap, even when the partial
  // is longer than the file.
  return std::min(file.size, length_of(partial).value_or(0));
}

// What remains to download of the package; none when its path is unsafe.
std::optional<std::uint64_t> package_remaining(const std::filesystem::path& root, const Bootstrap& package) {
  const auto zip = package_zip_path(root, package.sha256);
  if (!guard_game_path(root, zip)) return std::nullopt;
  // Only the length is compared, not the digest, and an unreadable zip gives no length and so
  // never matches. A package of 100 bytes with a partial of 30 leaves 70; a partial of 120 leaves
  // 0.
  if (length_of(zip) == package.size) return 0;
  const auto partial = length_of(partial_download_path(zip, package.sha256)).value_or(0);
  return package.size - std::min(package.size, partial);
}

// Keeps "none" for a manifest that is simply absent; one that is redirected, unreadable or lists
// no files is "invalid".
CheckReceipt read_receipt(const std::filesystem::path& root) {
  CheckReceipt invalid{"invalid", std::nullopt, std::nullopt};
  const auto state = classify_game_path(root, installed_manifest_path(root));
  if (!state) return invalid;
  if (*state == PathState::Missing) return {"none", std::nullopt, std::nullopt};
  if (*state != PathState::Fine) return invalid;
  const auto installed = read_installed_manifest(root);
  if (!installed || installed->files.empty()) return invalid;
  return {"present", installed->version, installed->channel};
}

std::uint64_t unix_ms_now() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // A clock set before 1970 gives a negative count, which would become a huge number when cast to
  // unsigned.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

std::expected<CheckReport, GameError> assemble_check_report(const std::filesystem::path& root,
                                                            const FetchedManifest& fetched,
                                                            const std::vector<FileState>& states,
                                                            const FileHasher& hasher) {
  const Manifest& manifest = fetched.manifest;
  CheckReport report;
  report.gameFolder = root;
  report.platform = manifest.platform.value_or(std::string(kManifestPlatform));
  report.channel = manifest.channel;
  report.version = manifest.version;
  report.source = fetched.source;
  report.manifestSha256 = fetched.manifestSha256;
  report.total = manifest.files.size();

  bool uncheckable = false;
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const auto& file = manifest.files[i];
    const FileState state = states[i];
    switch (state) {
      case FileState::Ok:
        ++report.ok;
        continue;
      case FileState::Missing:
        ++report.missing;
        break;
      case FileState::ContentMismatch:
        ++report.mismatched;
        break;
      default:
        ++report.uncheckable;
        uncheckable = true;
        break;
    }
    report.issues.push_back({file.path, state, file.size});
    // An uncheckable file and a file the jar cache can supply both stay in the issues, but add
    // nothing to the download.
    if (is_uncheckable(state) || channel_jar_ready(root, file, hasher)) continue;
    ++report.downloadFiles;
    report.downloadBytes = core::add_saturating(report.downloadBytes, file.size - already_downloaded(root, file));
  }

  // The package is considered only when at least half of all files need a download: of 10 files, 5
  // qualify (10 >= 10) and 4 do not (8 < 10). A single uncheckable file rules it out.
  if (report.downloadFiles > 0 && manifest.bootstrap && !uncheckable && 2 * report.downloadFiles >= report.total) {
    const auto remaining = package_remaining(root, *manifest.bootstrap);
    // A tie keeps the single files. A package path that was refused gives no value and also leaves
    // the estimate as it is.
    if (remaining && *remaining < report.downloadBytes) {
      auto url = TESK_TRY(resolve_file_url(manifest.bootstrap->url, manifest));
      report.fullPackage = PackageEstimate{std::move(url), manifest.bootstrap->sha256, manifest.bootstrap->size};
      report.downloadBytes = *remaining;
    }
  }

  report.receipt = read_receipt(root);
  // Without a receipt that is "present" there is no version to compare, so this stays false.
  report.changesVersion = report.receipt.status == "present" && report.receipt.version != manifest.version;
  report.checkedAt = unix_ms_now();
  return report;
}

}  // namespace tesk::game
