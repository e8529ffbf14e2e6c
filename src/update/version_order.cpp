/*
 * Reduces each version text to its list of numbers and orders two versions by the first position
 * where the lists differ. is_newer_release adds the channel as a tie-break on top of that order.
 */
#include "update/version_order.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace tesk::update {
namespace {

std::vector<std::uint64_t> version_numbers(std::string_view text) {
  std::vector<std::uint64_t> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    std::uint64_t number = 0;
    const auto [ptr, error] = std::from_chars(text.data() + i, text.data() + end, number);
    if (error == std::errc()) numbers.push_back(number);
    i = end;
  }
  return numbers;
}

}  // namespace

bool version_greater(std::string_view a, std::string_view b) {
  const auto left = version_numbers(a);
  const auto right = version_numbers(b);
  // Numbers are compared, not text: for "1.10" and "1.9.5" the second position decides, 10 over 9.
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const std::uint64_t x = i < left.size() ? left[i] : 0;
    const std::uint64_t y = i < right.size() ? right[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

bool is_newer_release(std::string_view candidate, std::string_view candidate_channel, std::string_view reference,
                      std::string_view reference_channel) {
  if (version_greater(candidate, reference)) return true;
  // Neither being greater means equal numbers, so stable "1.2.0" replaces beta "1.2.0-beta", while
  // a beta never replaces a stable release of equal numbers.
  return candidate_channel == "stable" && reference_channel == "beta" && !version_greater(reference, candidate);
}

}  // namespace tesk::update
