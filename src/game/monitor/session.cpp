/*
 * Turns a crash cause into its fixed word; Unknown leaves the switch and shares the last return
 * with any value that matches no case.
 */
#include "game/monitor/session.h"

namespace tesk::game {

std::string_view crash_cause_word(CrashCause cause) {
  switch (cause) {
    case CrashCause::MemoryTooHigh:
      return "memoryTooHigh";
    case CrashCause::OutOfMemory:
      return "outOfMemory";
    case CrashCause::Graphics:
      return "graphics";
    case CrashCause::CorruptFiles:
      return "corruptFiles";
    case CrashCause::JavaBroken:
      return "javaBroken";
    case CrashCause::Unknown:
      break;
  }
  return "unknown";
}

}  // namespace tesk::game
