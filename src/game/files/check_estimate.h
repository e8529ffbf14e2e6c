#pragma once
// The second half of the full check: from the files' states to the report,
// with what a repair would download, the package decision and the receipt.

#include <expected>
#include <filesystem>
#include <vector>

#include "game/files/check_report.h"
#include "game/files/file_hasher.h"
#include "game/files/manifest.h"
#include "game/game_error.h"

namespace tesk::game {

// states holds one entry per manifest file, in manifest order. Fails only
// when the package would be chosen and its URL cannot be resolved.
[[nodiscard]] std::expected<CheckReport, GameError> assemble_check_report(const std::filesystem::path& root,
                                                                          const FetchedManifest& fetched,
                                                                          const std::vector<FileState>& states,
                                                                          const FileHasher& hasher);

}  // namespace tesk::game
