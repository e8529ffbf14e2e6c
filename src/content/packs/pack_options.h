#pragma once
// Putting one pack (or none) in use: the two pack lines of options.txt
// rewritten, every other line kept byte for byte.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_locks.h"

namespace tesk::content::packs {

// The whole new options.txt for the two lists, from the old bytes.
[[nodiscard]] std::string rewrite_pack_lines(std::string_view old_bytes, const std::vector<std::string>& packs,
                                             const std::vector<std::string>& incompatible);

// Checks the pack ("packs.gone", "packs.unreadable"), then rewrites
// options.txt atomically under its lock ("packs.saveFailed"). Nothing is
// written on failure.
[[nodiscard]] core::Result<void> use_pack(core::FileLocks& locks, const std::filesystem::path& working,
                                          const std::optional<std::string>& pack);

}  // namespace tesk::content::packs
