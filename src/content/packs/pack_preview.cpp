/*
 * Gathers the pictures and JSON files a preview asks for, taking each from the chosen pack first
 * and otherwise from the game's jar. Paths are checked, placed below one fixed asset prefix and
 * read in request order until the byte budget is spent. A path that is refused or found nowhere is
 * left out without an error, while too many paths or a pack that cannot be opened fail the whole
 * call.
 */
#include "content/packs/pack_preview.h"

#include <algorithm>

#include "content/packs/pack_list.h"
#include "content/packs/pack_source.h"
#include "core/text.h"
#include "core/try.h"

namespace tesk::content::packs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAssetPrefix = "assets/minecraft/";

bool allowed_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/';
}

// Refuses empty parts, so a leading, trailing or double slash fails, and so does an empty path:
// "a//b" stops at its second part. Taking the smaller of npos and the size makes the last part end
// at the path's end.
bool parts_are_names(std::string_view path) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

std::optional<std::string> read_from(const std::optional<PackSource>& source, const std::string& name,
                                     std::uint64_t limit) {
  if (!source) return std::nullopt;
  return read_pack_file(*source, name, limit);
}

}  // namespace

fs::path game_jar_path(const fs::path& game_root) { return game_root / "minecraft" / "1.8.9.jar"; }

bool is_preview_path(std::string_view path) {
  if (path.size() > kMaxPreviewPathBytes || !parts_are_names(path)) return false;
  if (!std::all_of(path.begin(), path.end(), allowed_character)) return false;
  // Metadata passes only as ".png.mcmeta", which the reading loop relies on to find the picture it
  // belongs to.
  return path.ends_with(".png") || path.ends_with(".png.mcmeta") || path.ends_with(".json");
}

core::Result<nlohmann::ordered_json> read_preview_files(const fs::path& game_root,
                                                        const std::optional<std::string>& pack,
                                                        const std::vector<std::string>& paths,
                                                        const PreviewLimits& limits) {
  if (paths.size() > kMaxPreviewPaths) return std::unexpected(core::error_key("packs.tooMany"));
  std::optional<PackSource> pack_source;
  if (pack) {
    auto path = TESK_TRY(resolve_pack_path(working_folder(game_root), *pack));
    pack_source = open_pack_source(path);
    if (!pack_source) return std::unexpected(core::error_key("packs.unreadable"));
  }
  // A missing jar is no error; it is reported as "game": false and the pack's files are still
  // read.
  const std::optional<PackSource> game_source = open_pack_source(game_jar_path(game_root));

  auto files = nlohmann::ordered_json::array();
  std::uint64_t total = 0;
  for (const auto& path : paths) {
    // With a total of 100, 40 per file and 80 used, the next file may take 20. The comparison
    // keeps the unsigned subtraction from wrapping.
    const std::uint64_t limit =
        std::min(limits.file_bytes, total >= limits.total_bytes ? 0 : limits.total_bytes - total);
    if (!is_preview_path(path)) continue;
    if (total >= limits.total_bytes) break;
    const std::string full = std::string(kAssetPrefix) + path;
    std::optional<std::string> bytes;
    bool from_pack = false;
    if (path.ends_with(".mcmeta")) {
      // An animation belongs to its picture: a pack that replaces the picture
      // brings its own animation or none.
      const std::string picture = full.substr(0, full.size() - std::string_view(".mcmeta").size());
      if (pack_source && pack_source->has(picture)) {
        bytes = read_from(pack_source, full, limit);
        from_pack = true;
      } else {
        bytes = read_from(game_source, full, limit);
      }
    } else {
      bytes = read_from(pack_source, full, limit);
      // Set before the fallback, which would otherwise mark the game's file as the pack's.
      from_pack = bytes.has_value();
      if (!bytes) bytes = read_from(game_source, full, limit);
    }
    if (!bytes) continue;
    // Counts the bytes read, not the longer data URL made from them.
    total += bytes->size();
    const bool picture = path.ends_with(".png");
    files.push_back(nlohmann::ordered_json{
        {"path", path},
        {"data", picture ? core::png_data_url(*bytes) : core::utf8_lossy(strip_utf8_bom(*bytes))},
        {"fromPack", from_pack},
    });
  }
  return nlohmann::ordered_json{{"game", game_source.has_value()}, {"files", std::move(files)}};
}

}  // namespace tesk::content::packs
