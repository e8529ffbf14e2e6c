#pragma once
// The commands of the application core: the start-up snapshot, the settings
// writers, the memory probe and the link opener. All answer on the event loop.

#include <cstdint>
#include <optional>

#include "core/dispatcher.h"

namespace tesk::launcher {

void register_core_commands(core::Dispatcher& dispatcher);

// The memory setting to suggest for a machine with this much memory.
[[nodiscard]] std::int64_t recommended_memory_gb(std::optional<std::uint64_t> total_bytes);

}  // namespace tesk::launcher
