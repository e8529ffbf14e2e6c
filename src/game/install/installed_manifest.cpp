// installed-manifest.json: the receipt written at the end of an installation.

#include "game/install/installed_manifest.h"

#include <nlohmann/json.hpp>

#include "core/files.h"

namespace tesk::game {
namespace {

using nlohmann::ordered_json;

// An absent text still writes its key, with an explicit null, whereas the optional keys below are
// left out altogether. Both branches are wrapped so that the conditional has one type.
ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// ordered_json keeps insertion order, so the order of these assignments is the key order in the
// file.
ordered_json file_json(const ManifestFile& file) {
  ordered_json out;
  out["path"] = file.path;
  out["url"] = file.url;
  out["sha256"] = file.sha256;
  out["size"] = file.size;
  // Presence decides here, not content: an extractTo that is set but empty is still written.
  if (file.extractTo) out["extractTo"] = *file.extractTo;
  if (file.executable) out["executable"] = true;
  return out;
}

}  // namespace

std::string serialize_installed_manifest(const Manifest& manifest) {
  ordered_json out;
  out["version"] = text_or_null(manifest.version);
  if (manifest.platform) out["platform"] = *manifest.platform;
  out["channel"] = text_or_null(manifest.channel);
  out["baseUrl"] = text_or_null(manifest.baseUrl);
  if (manifest.bootstrap) {
    ordered_json package;
    package["url"] = manifest.bootstrap->url;
    package["sha256"] = manifest.bootstrap->sha256;
    package["size"] = manifest.bootstrap->size;
    out["bootstrap"] = std::move(package);
  }
  out["managedExternalDependencies"] = manifest.managedExternalDependencies;
  // Starts as an array so that a manifest without files writes [] and not null.
  auto files = ordered_json::array();
  for (const auto& file : manifest.files) files.push_back(file_json(file));
  out["files"] = std::move(files);
  // Texts read from JSON are UTF-8 already; anything else is written replaced
  // rather than failing the installation at its last step.
  return out.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::expected<void, GameError> write_installed_manifest(const std::filesystem::path& root, const Manifest& manifest) {
  // The whole text exists before the write begins, so serializing never leaves a half-written
  // file.
  if (auto written = core::write_atomic(installed_manifest_path(root), serialize_installed_manifest(manifest));
      !written) {
    return std::unexpected(GameError::io(written.error()));
  }
  return {};
}

}  // namespace tesk::game
