#pragma once
// What the operating system calls an absolute path, for folder settings.

#include <string_view>

namespace tesk::platform {

[[nodiscard]] bool is_absolute_folder_text(std::string_view text);

}  // namespace tesk::platform
