#include "core/digest.h"
#include "core/paths.h"
#include "game/folder/directory.h"

namespace tesk::game {

std::expected<GameFolderLock, GameError> lock_game_folder(const std::filesystem::path& root) {
  auto canonical = canonical_game_root(root);
  if (!canonical) return std::unexpected(GameError::io(canonical.error()));
  // One file per canonical folder, so every spelling of the folder meets the same lock.
  const auto folder = core::data_root() / "game-locks";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(GameError::io(error));
  auto lock = platform::try_lock_file(folder / (core::sha256_hex(path_text(*canonical)) + ".lock"));
  if (!lock) {
    if (lock.error().held_elsewhere) return std::unexpected(GameError::busy());
    return std::unexpected(GameError::io(lock.error().error));
  }
  return GameFolderLock(std::move(*lock));
}

}  // namespace tesk::game
