/*
 * Compares fractional GiB without rounding, so a machine that reports 11.9 GiB gets 3, not 4.
 */
#include "core/memory_advice.h"

namespace tesk::core {

std::int64_t recommended_game_memory_gb(std::optional<std::uint64_t> total_bytes) {
  if (!total_bytes || *total_bytes == 0) return 2;
  const double gib = static_cast<double>(*total_bytes) / static_cast<double>(1ULL << 30);
  if (gib < 6) return 2;
  if (gib < 12) return 3;
  if (gib < 24) return 4;
  return 6;
}

}  // namespace tesk::core
