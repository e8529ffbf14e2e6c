#pragma once
// A process's identity beyond its id: when it started. A process id can be
// reused after its process ended; the pair (id, start time) cannot.

#include <cstdint>
#include <optional>

namespace tesk::platform {

// The start time of the running process with this id, in the system's clock
// ticks since boot (field 22 of /proc/<id>/stat); nothing when no such process
// runs, or it has ended and only waits to be reaped.
[[nodiscard]] std::optional<std::uint64_t> process_start_time(int id);

}  // namespace tesk::platform
