/*
 * Clears leftovers from two areas, the data folder and the folders under the game root that the
 * launcher writes to, and adds up both counts.
 */
#include "launcher/stale_writes.h"

#include "community/profiles/profiles_index.h"
#include "content/packs/pack_list.h"
#include "core/files.h"
#include "core/paths.h"
#include "game/folder/directory.h"

namespace tesk::launcher {

namespace fs = std::filesystem;

std::size_t sweep_stale_writes(core::Core& core) {
  std::size_t removed = core::sweep_stale_temporaries(core::data_root(), true);
  // The root is worked out from core.config, so the configuration must be in place before the
  // sweep.
  const fs::path root = game::game_root(core.config);
  const fs::path working = content::packs::working_folder(root);
  for (const fs::path& folder : {root / ".launcher", working, content::packs::packs_folder(working),
                                 working / "shaderpacks", community::client_dir(root), community::profile_dir(root)})
    removed += core::sweep_stale_temporaries(folder, false);
  return removed;
}

}  // namespace tesk::launcher
