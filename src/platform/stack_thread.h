#pragma once
// Work that needs a deeper stack than a default thread gets.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace tesk::platform {

// Runs body on a new thread with the given stack size and waits for it; fails
// only when the thread cannot be created.
[[nodiscard]] std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, std::function<void()> body);

}  // namespace tesk::platform
