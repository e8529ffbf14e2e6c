#pragma once
// The move across file systems: count the tree, copy it into a staging folder
// beside the target, count the copy, then rename the staging folder into place.

#include <cstdint>
#include <filesystem>

#include "core/errors.h"
#include "game/folder/directory_change_job.h"

namespace tesk::game {

// Room required on the target volume beyond the tree itself.
inline constexpr std::uint64_t kMoveReserveBytes = 64ULL * 1024 * 1024;

struct TreeSize {
  std::uint64_t files = 0;  // everything but real folders, links included
  std::uint64_t bytes = 0;  // sizes of the entries that are neither folders nor links

  friend bool operator==(const TreeSize&, const TreeSize&) = default;
};

// "<target>.tesk-moving" beside the target.
[[nodiscard]] std::filesystem::path staging_folder(const std::filesystem::path& target);

// Walks the tree without entering links; cancellable at every entry.
[[nodiscard]] core::Result<TreeSize> scan_tree(const std::filesystem::path& folder, const ChangeJob& job);

// Copies cur into the target through the staging folder, which is removed
// again on any failure. The target must not exist.
[[nodiscard]] core::Result<void> move_by_copy(const std::filesystem::path& current, const std::filesystem::path& target,
                                              const ChangeJob& job);

}  // namespace tesk::game
