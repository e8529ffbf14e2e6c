#pragma once
// Small text rules of the beta client's records and paths.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/ascii.h"

namespace tesk::game::beta_text {

enum class HexCase { Lower, Either };

[[nodiscard]] inline bool is_hex(std::string_view text, std::size_t length, HexCase letters) {
  return text.size() == length && std::ranges::all_of(text, [letters](char c) {
           return letters == HexCase::Either ? core::is_hex_digit(c) : core::is_lower_hex_digit(c);
         });
}

// A UUID compared the way the service writes it: without "-", in lower case.
[[nodiscard]] inline std::string plain_uuid(std::string_view uuid) {
  std::string plain;
  plain.reserve(uuid.size());
  for (const char c : uuid) {
    if (c == '-') continue;
    plain.push_back(core::to_lower_ascii(c));
  }
  return plain;
}

}  // namespace tesk::game::beta_text
