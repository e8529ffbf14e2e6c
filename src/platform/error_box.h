#pragma once
// A message the user must see before the launcher gives up.

#include <string_view>

namespace tesk::platform {

// A modal error dialog without owner window when a display can be opened, and
// waits until it is closed; otherwise the caption and the text as one message
// on standard error.
void error_box(std::string_view caption, std::string_view text);

}  // namespace tesk::platform
