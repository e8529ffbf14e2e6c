#pragma once
// The files of the packs page's 3D preview: each asked asset from the pack
// when it has one, else from the game's jar.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace tesk::content::packs {

inline constexpr std::size_t kMaxPreviewPaths = 600;
inline constexpr std::size_t kMaxPreviewPathBytes = 160;

// What one preview call reads at most: a file of 16 MiB, 160 MiB in all.
struct PreviewLimits {
  std::uint64_t file_bytes = 16'777'216;
  std::uint64_t total_bytes = 167'772'160;
};

// <game root>/minecraft/1.8.9.jar
[[nodiscard]] std::filesystem::path game_jar_path(const std::filesystem::path& game_root);

// Whether the page may ask for this asset path at all.
[[nodiscard]] bool is_preview_path(std::string_view path);

// {"game", "files": [{"path", "data", "fromPack"}]}; "packs.tooMany",
// "packs.gone" or "packs.unreadable".
[[nodiscard]] core::Result<nlohmann::ordered_json> read_preview_files(const std::filesystem::path& game_root,
                                                                      const std::optional<std::string>& pack,
                                                                      const std::vector<std::string>& paths,
                                                                      const PreviewLimits& limits = {});

}  // namespace tesk::content::packs
