/*
 * Gets a process's start time, in clock ticks since boot, from field 22 of its stat file in /proc;
 * an ended or unreadable process gives nothing.
 */
#include "platform/process_start_time.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace tesk::platform {

std::optional<std::uint64_t> process_start_time(int id) {
  if (id <= 0) return std::nullopt;
  std::ifstream file("/proc/" + std::to_string(id) + "/stat");
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string stat = buffer.str();
  // The command name in parentheses may hold blanks and ")": the fields start after the last ") ".
  const auto close = stat.rfind(") ");
  if (!file || close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // After "7 (a) b) " the rest starts with the state, field 3, so the loop leaves field 22 in the
  // string.
  for (int number = 3; number <= 22; ++number) {
    if (!(fields >> field)) return std::nullopt;
    if (number == 3 && (field == "Z" || field == "X")) return std::nullopt;  // ended
  }
  std::uint64_t ticks = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
  // Trailing characters after the digits count as failure too.
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return ticks;
}

}  // namespace tesk::platform
