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
inline constexpr std::uint64_t kMaxPreviewFileBytes = 16'777'216;
inline constexpr std::uint64_t kMaxPreviewTotalBytes = 167'772'160;

// <game root>/minecraft/1.8.9.jar
[[nodiscard]] std::filesystem::path game_jar_path(const std::filesystem::path& game_root);

// Whether the page may ask for this asset path at all.
[[nodiscard]] bool is_preview_path(std::string_view path);

// {"game", "files": [{"path", "data", "fromPack"}]}; "packs.tooMany",
// "packs.gone" or "packs.unreadable".
[[nodiscard]] core::Result<nlohmann::ordered_json> read_preview_files(const std::filesystem::path& game_root,
                                                                      const std::optional<std::string>& pack,
                                                                      const std::vector<std::string>& paths);

}  // namespace tesk::content::packs
