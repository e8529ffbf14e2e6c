#pragma once
// How the web view hands its frames to the window. Without a GPU the frames
// are drawn by the software rasteriser, and the buffer-sharing renderer then
// costs several cores for every frame that changes; the shared-memory path
// costs a fraction of that. The choice lives in the environment the web
// processes inherit, so it is made before any thread starts.

#include <filesystem>

namespace tesk::shell {

// True when `device_folder` (normally /dev/dri) holds a render node this
// process can open: a GPU that can share buffers with the window.
[[nodiscard]] bool has_render_node(const std::filesystem::path& device_folder);

// True when WebGL and the compositor rasterise on the processor here.
[[nodiscard]] bool draws_in_software();

// Picks the shared-memory renderer on a machine without a render node, unless
// the user's environment already says which renderer to use. Call it first
// thing in main, before any thread exists.
void choose_web_renderer();

}  // namespace tesk::shell
