#pragma once
// The machine's physical memory.

#include <cstdint>
#include <optional>

namespace tesk::platform {

// Total physical memory in bytes; nothing when the system does not tell.
[[nodiscard]] std::optional<std::uint64_t> total_physical_memory();

}  // namespace tesk::platform
