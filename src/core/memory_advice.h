#pragma once
// How much memory the game should get on this machine.

#include <cstdint>
#include <optional>

namespace tesk::core {

// 2 GB below 6 GiB of physical memory, 3 below 12, 4 below 24, else 6; 2 when unknown.
[[nodiscard]] std::int64_t recommended_game_memory_gb(std::optional<std::uint64_t> total_bytes);

}  // namespace tesk::core
