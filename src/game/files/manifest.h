#pragma once
// The game manifest: every file of a verified installation, where it lies under
// the game folder, where it comes from and what it must hash to. Every job that
// touches game files starts by fetching and validating one; the installed
// manifest in the game folder is the same record.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "core/http_client.h"
#include "game/endpoints.h"
#include "game/game_error.h"
#include "platform/platform_name.h"

namespace tesk::game {

struct BetaClient;

// Channel names written inside manifests.
inline constexpr std::string_view kStableRuntimeChannel = "stable-runtime";
inline constexpr std::string_view kBetaRuntimeChannel = "beta-runtime";
// The only platform this build installs.
inline constexpr std::string_view kManifestPlatform = platform::kPlatformName;
// Sent with the stable manifest request.
inline constexpr std::string_view kManifestLauncherVersion = build_settings::kVersion;
// How much of the stable manifest's answer is read: a larger body is refused.
struct ManifestLimits {
  std::uint64_t body_bytes = 64ull * 1024 * 1024;
};

// The managed external tools, below kExternalToolsPath, in this order.
inline constexpr std::array<std::string_view, 4> kManagedTools = {
    "ytdlp/ytdlp.exe",
    "ffmpeg/bin/ffmpeg.exe",
    "cef/libcef.dll",
    "cef/jcef.dll",
};

// The full installation package.
struct Bootstrap {
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;

  friend bool operator==(const Bootstrap&, const Bootstrap&) = default;
};

struct ManifestFile {
  std::string path;  // relative to the game folder, "/" or "\" separated
  std::string url;   // absolute, or relative to the manifest's baseUrl
  std::string sha256;
  std::uint64_t size = 0;
  std::optional<std::string> extractTo;  // a ZIP archive unpacked into this folder
  bool executable = false;

  friend bool operator==(const ManifestFile&, const ManifestFile&) = default;
};

struct Manifest {
  std::optional<std::string> version;
  std::optional<std::string> platform;
  std::optional<std::string> channel;
  std::optional<std::string> baseUrl;
  std::optional<Bootstrap> bootstrap;
  bool managedExternalDependencies = false;
  std::vector<ManifestFile> files;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

struct FetchedManifest {
  Manifest manifest;
  std::string manifestSha256;  // of the exact answer body, lower-case hex
  std::string source;          // the host the manifest came from
};

enum class GameChannel : std::uint8_t { Stable, Beta };

// The gameChannel setting as a channel: "beta", else stable.
[[nodiscard]] GameChannel game_channel_from_setting(std::string_view setting);

// Reads a manifest leniently: every key is optional, unknown keys are skipped,
// a record may be an array of its values in field order. A repeated key, a
// value of the wrong type, a negative or fractional size and trailing text are
// errors, described in the returned text. Nothing is validated here.
[[nodiscard]] std::expected<Manifest, std::string> parse_manifest(std::string_view json);
// The strict reader alone, through a document of the whole text: what
// parse_manifest falls back on to describe a refusal.
[[nodiscard]] std::expected<Manifest, std::string> read_manifest_strictly(std::string_view json);

// The stable manifest's request URL: TESK_GAME_MANIFEST_URL, else the built-in
// one, with the launcher and platform query appended.
[[nodiscard]] std::string stable_manifest_url(const GameEndpoints& endpoints);

// Fetches the manifest of the channel on the calling thread. Stable: the shared
// HTTP client and the built-in endpoints unless given. Beta needs the job's
// beta client: without one it is BetaUnavailable, without touching the network.
[[nodiscard]] std::expected<FetchedManifest, GameError> fetch_game_manifest(GameChannel channel);
[[nodiscard]] std::expected<FetchedManifest, GameError> fetch_game_manifest(GameChannel channel,
                                                                            const core::HttpClient& client,
                                                                            const GameEndpoints& endpoints,
                                                                            const ManifestLimits& limits = {});
// With the job's beta client the beta service's manifest; without one the
// stable manifest.
[[nodiscard]] std::expected<FetchedManifest, GameError> fetch_game_manifest(BetaClient* beta,
                                                                            const core::HttpClient& client,
                                                                            const GameEndpoints& endpoints);

// Platform first, then the contents. Text checks only: nothing is read from
// the disk or downloaded.
[[nodiscard]] std::expected<void, GameError> validate_manifest(const std::filesystem::path& root,
                                                               const Manifest& manifest);

// PlatformMismatch when the manifest names a platform other than this build's.
[[nodiscard]] std::expected<void, GameError> check_manifest_platform(const Manifest& manifest);

// Files present, each with sound metadata, an allowed URL, a managed path
// (unique without regard to case and separators) and extract folder; the
// managed tools present when asked for; the package's metadata and URL.
[[nodiscard]] std::expected<void, GameError> check_manifest_contents(const std::filesystem::path& root,
                                                                     const Manifest& manifest);

// ManifestInvalid "Invalid download metadata: <name>" unless the url is not
// blank and the sha256 is 64 hex digits of either case.
[[nodiscard]] std::expected<void, GameError> check_download_metadata(std::string_view url, std::string_view sha256,
                                                                     std::string_view name);

}  // namespace tesk::game
