#pragma once
// Importing a dropped pack archive into the game's resourcepacks or
// shaderpacks folder, under a cleaned and free file name.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/file_locks.h"

namespace tesk::content::packs {

inline constexpr std::uint64_t kMaxImportBytes = 1'073'741'824;
inline constexpr std::size_t kMaxStemScalars = 80;
inline constexpr int kMaxNumberedNames = 999;

enum class PackKind { ResourcePack, ShaderPack };

// By entry names alone: "pack.invalid" or "pack.nested" when it is no pack.
[[nodiscard]] core::Result<PackKind> classify_pack_archive(const std::vector<std::string>& entry_names);

// The cleaned file stem of a dropped file's name (without ".zip").
[[nodiscard]] std::string pack_file_stem(std::string_view name);

// {"kind", "name"}; writes the archive unless the same bytes already lie under
// a candidate name. Imports into one folder hold its lock in `locks`, so two at
// once never pick one name.
[[nodiscard]] core::Result<nlohmann::ordered_json> import_pack(core::FileLocks& locks,
                                                               const std::filesystem::path& working,
                                                               std::string_view name, std::string_view bytes);

}  // namespace tesk::content::packs
