#pragma once
// Which of two launcher versions is newer.

#include <string_view>

namespace tesk::update {

// Every run of ASCII digits is one number (runs too large for 64 bits are left
// out); the lists are compared position by position, a missing position
// counting as 0, so "2.0" equals "2.0.0".
[[nodiscard]] bool version_greater(std::string_view a, std::string_view b);

// Newer by version; a stable release of equal version also replaces a beta one.
[[nodiscard]] bool is_newer_release(std::string_view candidate, std::string_view candidate_channel,
                                    std::string_view reference, std::string_view reference_channel);

}  // namespace tesk::update
