/*
 * Locates the installed manifest below the game folder and reads it, giving the same empty result
 * for a failed read and a failed parse, so callers cannot tell them apart.
 */
#include "game/install/receipt.h"

#include "core/files.h"
#include "game/folder/directory.h"

namespace tesk::game {

std::filesystem::path installed_manifest_path(const std::filesystem::path& root) {
  return root / std::filesystem::path(kInstalledManifestPath);
}

std::optional<Manifest> read_installed_manifest(const std::filesystem::path& root) {
  const auto text = core::read_file(installed_manifest_path(root));
  if (!text) return std::nullopt;
  auto manifest = parse_manifest(*text);
  if (!manifest) return std::nullopt;
  return std::move(*manifest);
}

}  // namespace tesk::game
