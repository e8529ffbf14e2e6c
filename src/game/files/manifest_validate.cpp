// validate_manifest: text checks on a fetched or installed manifest before any
// job trusts it. Nothing here reads the disk.

#include <locale>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/ascii.h"
#include "core/text.h"
#include "core/url_policy.h"
#include "game/files/download.h"
#include "game/files/manifest.h"
#include "game/folder/directory.h"
#include "game/install/installed_manifest.h"

namespace tesk::game {

namespace fs = std::filesystem;

namespace {

GameError invalid(std::string detail) { return GameError::text(GameErrorKind::ManifestInvalid, std::move(detail)); }

// The URL is resolved first because it may be relative to baseUrl, and the policy has to judge the
// address that will be used. An error from resolving passes through as it is, while the policy's
// text is wrapped as ManifestInvalid.
std::expected<void, GameError> check_source(std::string_view url, const Manifest& manifest) {
  auto resolved = resolve_file_url(url, manifest);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto allowed = core::check_url_allowed(*resolved);
  if (!allowed) return std::unexpected(invalid(std::move(allowed.error())));
  return {};
}

}  // namespace

std::expected<void, GameError> check_download_metadata(std::string_view url, std::string_view sha256,
                                                       std::string_view name) {
  // The length test is needed beside the loop: an empty digest has no character that could fail
  // it.
  bool sound = !core::trim_unicode_whitespace(url).empty() && sha256.size() == 64;
  for (const char c : sha256) sound = sound && core::is_hex_digit(c);
  if (!sound) return std::unexpected(invalid("Invalid download metadata: " + std::string(name)));
  return {};
}

std::expected<void, GameError> check_manifest_platform(const Manifest& manifest) {
  // A manifest that names no platform passes; a named one has to match exactly, case included.
  if (manifest.platform && *manifest.platform != kManifestPlatform) {
    return std::unexpected(
        GameError::text(GameErrorKind::PlatformMismatch, "Game package platform mismatch: " + *manifest.platform));
  }
  return {};
}

std::expected<void, GameError> check_manifest_contents(const fs::path& root, const Manifest& manifest) {
  // Without this test an empty list would pass, as the loop below would have nothing to refuse.
  if (manifest.files.empty()) {
    return std::unexpected(invalid("Game manifest is empty; refusing to launch an unverified runtime"));
  }
  std::unordered_set<std::string> seen;
  seen.reserve(manifest.files.size());
  for (const auto& file : manifest.files) {
    if (auto ok = check_download_metadata(file.url, file.sha256, file.path); !ok) return ok;
    if (auto ok = check_source(file.url, manifest); !ok) return ok;
    auto resolved = check_manifest_path(root, file.path);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    // The key comes from the resolved path, not from the text, so "Data\a.bin" and "data/a.bin"
    // count as the same file. The set is used again below to look for the tools.
    if (!seen.insert(manifest_path_key(*resolved)).second) {
      return std::unexpected(invalid("Duplicate manifest path: " + file.path));
    }
    // A blank folder counts as none given. Folders are not added to seen, so several archives may
    // unpack into the same one.
    if (file.extractTo && !core::trim_unicode_whitespace(*file.extractTo).empty()) {
      if (auto folder = check_manifest_path(root, *file.extractTo); !folder) {
        return std::unexpected(std::move(folder.error()));
      }
    }
  }
  if (manifest.managedExternalDependencies) {
    // Has to run after the loop above has filled seen. The tools go through the same path check
    // and key as the files, so a manifest may spell them with other case or separators.
    for (const auto tool : kManagedTools) {
      auto resolved = check_manifest_path(root, std::string(kExternalToolsPath) + "/" + std::string(tool));
      if (!resolved) return std::unexpected(std::move(resolved.error()));
      if (!seen.contains(manifest_path_key(*resolved))) {
        return std::unexpected(invalid("Managed external dependency missing from manifest: " + std::string(tool)));
      }
    }
  }
  // The package is optional and has no path of its own, so "bootstrap" stands in as its name in
  // the error.
  if (manifest.bootstrap) {
    const auto& package = *manifest.bootstrap;
    if (auto ok = check_download_metadata(package.url, package.sha256, "bootstrap"); !ok) return ok;
    if (auto ok = check_source(package.url, manifest); !ok) return ok;
  }
  return {};
}

std::expected<void, GameError> validate_manifest(const fs::path& root, const Manifest& manifest) {
  // Asked first so that a manifest for another platform is reported as PlatformMismatch, not as a
  // fault in its contents.
  if (auto ok = check_manifest_platform(manifest); !ok) return ok;
  return check_manifest_contents(root, manifest);
}

}  // namespace tesk::game
