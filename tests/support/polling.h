#pragma once
// Waiting for something another process or thread does, with a time limit.

#include <chrono>
#include <functional>
#include <thread>

namespace tesk::test {

// Polls every 20 ms; false when the limit passed first.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace tesk::test
