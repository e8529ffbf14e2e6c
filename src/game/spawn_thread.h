#pragma once
// Threads the launcher cannot do without: failing to start one is a fault of
// the program itself, so the process ends.

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace tesk::game {

template <class Body>
[[nodiscard]] std::thread spawn_thread(Body&& body) {
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
    std::abort();
  }
}

}  // namespace tesk::game
