#pragma once
// The program files of the processes that run now, to tell whether one was
// started from a given folder.

#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace tesk::platform {

// The full path of each running process's program, as text. A process whose
// program cannot be read (another user's, or one that has just ended) is left
// out; fails only when the list of processes itself cannot be read.
[[nodiscard]] std::expected<std::vector<std::string>, std::error_code> running_program_paths();

}  // namespace tesk::platform
