#pragma once
// Text saved in the system's legacy 8-bit code page.

#include <optional>
#include <string>
#include <string_view>

namespace tesk::platform {

// The bytes converted from the legacy code page to UTF-8; nothing when the
// conversion yields no characters. Linux has no system code page: such files
// come from Windows machines, written in Windows-1252.
[[nodiscard]] std::optional<std::string> ansi_to_utf8(std::string_view bytes);

}  // namespace tesk::platform
