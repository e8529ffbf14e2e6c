#pragma once
// Which arm model a skin picture has and how an entry's name is cleaned.

#include <string>
#include <string_view>

#include "accounts/skins.h"

namespace tesk::content::skins {

// Slim when any pixel of the four strips that only classic arms cover is not
// opaque, or when all of them are opaque black or all opaque white. A 64 x 32
// skin is always classic.
[[nodiscard]] bool detect_slim_arms(const accounts::SkinImage& skin);

// Control characters removed, white space trimmed, at most 32 characters
// (Unicode scalar values); may come out empty.
[[nodiscard]] std::string clean_skin_name(std::string_view name);

}  // namespace tesk::content::skins
