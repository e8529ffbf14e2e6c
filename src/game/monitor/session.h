#pragma once
// The last finished game, as the page receives it at start-up and when a game ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/shots/shots.h"

namespace tesk::game {

enum class CrashCause : std::uint8_t { MemoryTooHigh, OutOfMemory, Graphics, CorruptFiles, JavaBroken, Unknown };

// "memoryTooHigh", "outOfMemory", "graphics", "corruptFiles", "javaBroken", "unknown".
[[nodiscard]] std::string_view crash_cause_word(CrashCause cause);

// Field order is the JSON key order.
struct Crash {
  CrashCause cause = CrashCause::Unknown;
  std::optional<std::string> detail;  // one line of evidence, at most 240 characters
  std::optional<std::string> report;  // the crash report, else the JVM crash log

  friend bool operator==(const Crash&, const Crash&) = default;
};

struct Session {
  std::uint64_t endedAt = 0;  // Unix milliseconds
  std::uint64_t seconds = 0;  // whole seconds the game ran
  std::optional<std::int32_t> code;
  std::optional<std::string> server;        // as the page gave it, cleaned
  std::vector<content::shots::Shot> shots;  // newest first, at most 12
  std::optional<Crash> crash;               // none when the game ended normally

  friend bool operator==(const Session&, const Session&) = default;
};

}  // namespace tesk::game
