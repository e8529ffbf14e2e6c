#pragma once
// Sums of sizes that come from outside (a manifest, the disk) and must never
// wrap: a wrapped sum would pass a free-space test it should fail.

#include <cstdint>
#include <limits>

namespace tesk::core {

[[nodiscard]] constexpr std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  return b > kMax - a ? kMax : a + b;
}

}  // namespace tesk::core
