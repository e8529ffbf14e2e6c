#pragma once
// The one way a game file, the full package or the launcher's installer
// arrives: into a partial file beside the target, resumed with a range request
// where an earlier attempt left one, refused when the answer does not fit,
// verified by size and SHA-256, and only then moved over the target. Also the
// small file operations that the check, the repair and the package share.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/http_client.h"
#include "game/game_error.h"

namespace tesk::game {

struct Manifest;
struct ManifestFile;

// The name a package download carries in its messages.
inline constexpr std::string_view kPackageDownloadName = "Full game package";

struct DownloadRequest {
  std::string url;  // absolute (see resolve_file_url)
  std::filesystem::path target;
  std::string sha256;  // 64 hex digits, either case
  std::string name;    // for messages: the manifest path, or kPackageDownloadName
  std::uint64_t size = 0;
  // The file gets its execute bits before it takes its final name.
  bool executable = false;
};

// (bytes done, bytes in all), called on the downloading thread.
using DownloadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
// Checked before anything is written; a failure ends the download at once.
using PathGuard = std::function<std::expected<void, GameError>()>;
// Waits between attempts and between replace tries; tests pass one that only records.
using RetryWait = std::function<void(std::chrono::milliseconds)>;
// Sends a request in place of the shared HTTP client (the beta channel's
// authorised client), reporting its own failures.
using DownloadSender = std::function<std::expected<core::HttpResponseHead, GameError>(
    const core::HttpRequest& request, const core::HttpStreamHandler& handler)>;

struct DownloadOptions {
  const core::HttpClient* client = nullptr;  // the shared client when null
  DownloadSender sender;                     // when set, used instead of the client
  RetryWait wait;                            // a real sleep, cut short by the stop flag, when empty
};

inline constexpr int kDownloadAttempts = 3;
inline constexpr std::size_t kHashBlockBytes = 256 * 1024;
inline constexpr std::uint64_t kProgressStepBytes = 256 * 1024;

// Fetches the file to request.target. On success the target holds exactly
// request.size bytes with the expected digest and no partial file is left; on
// failure the target is as it was, and a partial file stays to be resumed.
// The stop flag is read before every chunk and while the body stalls.
[[nodiscard]] std::expected<void, GameError> download_file(const DownloadRequest& request,
                                                           const DownloadProgress& progress,
                                                           const PathGuard& path_guard, const std::atomic<bool>& stop,
                                                           const DownloadOptions& options = {});

// An absolute http(s) URL as it is, else the manifest's baseUrl, one "/" and
// the url; ManifestInvalid when the manifest has no usable baseUrl.
[[nodiscard]] std::expected<std::string, GameError> resolve_file_url(std::string_view url, const Manifest& manifest);

// The request for one manifest file: its checked path under root and its
// resolved URL. Files in java/bin are the runtime's programs, so they are
// executable whatever the manifest says.
[[nodiscard]] std::expected<DownloadRequest, GameError> download_request_for(const std::filesystem::path& root,
                                                                             const Manifest& manifest,
                                                                             const ManifestFile& file);

// The runtime's programs (everything in java/bin) are executable whatever the
// manifest says; relative_path is the file's manifest_relative_path.
[[nodiscard]] bool runs_as_program(std::string_view relative_path, const ManifestFile& file);

// 64 lower-case hex digits, read in kHashBlockBytes blocks.
[[nodiscard]] std::expected<std::string, GameError> file_sha256(const std::filesystem::path& path);

// True when the path is a regular file (not a link) of the size whose digest
// equals sha256 without regard to letter case; false when missing. The size
// is compared first, so a file of the wrong size is never read.
[[nodiscard]] std::expected<bool, GameError> file_matches(const std::filesystem::path& path, std::string_view sha256,
                                                          std::uint64_t size);
// file_matches with a failure counted as no match.
[[nodiscard]] bool file_matches_quiet(const std::filesystem::path& path, std::string_view sha256, std::uint64_t size);

// Renames from over to (creating to's folders), trying again up to 10 times
// while the target is in use or access is refused, waiting 250, 500, 750 and
// then 1000 ms; ReplaceFailed after the tenth try.
[[nodiscard]] std::expected<void, GameError> move_into_place(const std::filesystem::path& from,
                                                             const std::filesystem::path& to,
                                                             const RetryWait& wait = {});

// "<target>.<sha256 in lower case>.download", beside the target.
[[nodiscard]] std::filesystem::path partial_download_path(const std::filesystem::path& target, std::string_view sha256);

// <root>/.launcher/bootstrap/<sha256 in lower case>.zip
[[nodiscard]] std::filesystem::path package_zip_path(const std::filesystem::path& root, std::string_view sha256);
// The package path with ".unpacked" appended to its file name.
[[nodiscard]] std::filesystem::path package_staging_path(const std::filesystem::path& package);

}  // namespace tesk::game
