#pragma once
// Showing a file in the desktop's file manager.

#include <expected>
#include <filesystem>
#include <string>

namespace tesk::platform {

// Asks the file manager to show the item selected in its folder; when no file
// manager answers that request, opens the item's folder instead. Blocks for
// the D-Bus round trip: call it from a worker thread.
[[nodiscard]] std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& item);

}  // namespace tesk::platform
