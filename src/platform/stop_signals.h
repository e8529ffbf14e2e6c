#pragma once
// The termination requests of a foreground service (SIGTERM, SIGINT), taken
// as a value by one waiting thread instead of by an asynchronous handler.

namespace tesk::platform {

// Holds back the stop signals in the calling thread and every thread it starts
// afterwards. Call it first in main, before any thread exists.
void block_stop_signals();

// Waits until a stop signal arrives and returns its number.
[[nodiscard]] int wait_for_stop_signal();

}  // namespace tesk::platform
