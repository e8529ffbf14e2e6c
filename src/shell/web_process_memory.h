#pragma once
// How the web processes hand freed memory back. Compiling shaders and
// decoding pictures leave large freed blocks in their heap; with glibc's
// default, which raises its own limits after each large block, the heap then
// keeps tens of megabytes that the page no longer holds. A fixed limit lets it
// give them back. The setting lives in the environment the web processes
// inherit (not the game's), so it is made before any thread starts.

#include <string_view>

namespace tesk::shell {

// The allocator setting the web processes start with.
inline constexpr std::string_view kWebProcessMalloc = "glibc.malloc.trim_threshold=131072";

// Gives the web processes the allocator setting, unless the user's
// environment already has one. Call it first thing in main.
void tune_web_process_memory();

}  // namespace tesk::shell
