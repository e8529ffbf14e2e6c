#pragma once
// The resource packs of the game's working folder as the packs page sees
// them, and which of them options.txt puts in use.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace tesk::content::packs {

// Field order is the JSON key order.
struct PackEntry {
  std::string id;           // the entry's name in the packs folder
  std::string description;  // flattened, at most kMaxDescription scalar values
  std::optional<std::uint64_t> format;
  std::optional<std::string> icon;  // pack.png as a data URL
  bool folder = false;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> enabled;  // place counted from the end of "resourcePacks:"
};

inline constexpr std::size_t kMaxListedEntries = 500;
inline constexpr std::uint64_t kMaxMcmetaBytes = 262'144;
inline constexpr std::uint64_t kMaxIconBytes = 1'048'576;
inline constexpr std::size_t kMaxDescription = 400;
inline constexpr std::uint64_t kMaxFolderWalkEntries = 50'000;

// <working>/options.txt and <working>/resourcepacks, the working folder being <game root>/game.
[[nodiscard]] std::filesystem::path working_folder(const std::filesystem::path& game_root);
[[nodiscard]] std::filesystem::path options_path(const std::filesystem::path& working);
[[nodiscard]] std::filesystem::path packs_folder(const std::filesystem::path& working);

// "pack_format" of a pack.mcmeta value when it is a non-negative integer.
[[nodiscard]] std::optional<std::uint64_t> pack_format_of(const nlohmann::json& mcmeta);

// The names of the first "resourcePacks:" line; none on any failure.
[[nodiscard]] std::vector<std::string> read_enabled_packs(const std::filesystem::path& working);
// The sizes of the files below a folder, links not followed, stopping after
// kMaxFolderWalkEntries entries.
[[nodiscard]] std::uint64_t folder_pack_bytes(const std::filesystem::path& folder);
// The pack's path in the packs folder, or "packs.gone".
[[nodiscard]] core::Result<std::filesystem::path> resolve_pack_path(const std::filesystem::path& working,
                                                                    std::string_view name);
// Never fails: what cannot be read is left out.
[[nodiscard]] std::vector<PackEntry> list_resource_packs(const std::filesystem::path& working);

[[nodiscard]] nlohmann::ordered_json pack_entry_json(const PackEntry& entry);
[[nodiscard]] nlohmann::ordered_json pack_entries_json(const std::vector<PackEntry>& entries);

}  // namespace tesk::content::packs
