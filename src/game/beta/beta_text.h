#pragma once
// Small text rules of the beta client's records and paths.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tesk::game::beta_text {

enum class HexCase { Lower, Either };

[[nodiscard]] inline bool is_hex(std::string_view text, std::size_t length, HexCase letters) {
  return text.size() == length && std::ranges::all_of(text, [letters](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                  (letters == HexCase::Either && c >= 'A' && c <= 'F');
         });
}

// A UUID compared the way the service writes it: without "-", in lower case.
[[nodiscard]] inline std::string plain_uuid(std::string_view uuid) {
  std::string plain;
  plain.reserve(uuid.size());
  for (const char c : uuid) {
    if (c == '-') continue;
    plain.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return plain;
}

}  // namespace tesk::game::beta_text
