// The game manifest as the file host or the beta service answers it, read and
// validated before any job trusts it.

#include <filesystem>

#include "fuzz_support.h"
#include "game/files/manifest.h"
#include "game/folder/directory.h"
#include "game/install/installed_manifest.h"

using namespace tesk;

namespace {

// A path check_manifest_path gives stays below the root and never climbs.
bool stays_below(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto at = path.begin();
  for (const auto& part : root) {
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  if (at == path.end()) return false;
  for (; at != path.end(); ++at) {
    if (*at == ".." || *at == "." || at->empty()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto manifest = game::parse_manifest(fuzz::text_of(data, size));
  if (!manifest) return 0;
  // The receipt form of what was read reads back as the same manifest.
  const auto again = game::parse_manifest(game::serialize_installed_manifest(*manifest));
  fuzz::expect(again && *again == *manifest, "the installed form reads back unchanged");

  const std::filesystem::path root = "/nonexistent/game";
  if (!game::validate_manifest(root, *manifest)) return 0;
  for (const auto& file : manifest->files) {
    const auto path = game::check_manifest_path(root, file.path);
    fuzz::expect(path && stays_below(root, *path), "a valid manifest's files lie below the game folder");
  }
  return 0;
}
