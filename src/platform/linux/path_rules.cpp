/*
 * Takes a text as absolute when it starts with "/".
 */
#include "platform/path_rules.h"

namespace tesk::platform {

bool is_absolute_folder_text(std::string_view text) { return text.starts_with('/'); }

}  // namespace tesk::platform
