#pragma once
// The temporary files that writes cut short (a crash, a kill, a power loss)
// left in the launcher's folders, removed at start.

#include <cstddef>

#include "core/core.h"

namespace tesk::launcher {

// Sweeps the data folder with everything in it, and the folders of the game
// folder that the launcher writes into (not the rest of the game's files).
// Only write_atomic's own temporary files go, and never one a write still
// fills. Answers how many went.
std::size_t sweep_stale_writes(core::Core& core);

}  // namespace tesk::launcher
