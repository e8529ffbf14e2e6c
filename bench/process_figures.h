#pragma once
// Figures of a whole process tree read from /proc: the processes below a pid,
// the CPU they have used and their proportional set size.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tesk::bench {

// The fields of /proc/<pid>/stat after the command name (state first).
inline std::vector<std::string> stat_fields(const std::filesystem::path& stat_file) {
  std::ifstream stat(stat_file);
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos || close + 2 > text.size()) return fields;
  std::istringstream rest(text.substr(close + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// The pid and every process below it.
inline std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto fields = stat_fields(entry.path() / "stat");
    if (fields.size() < 2) continue;
    children[std::stoi(fields[1])].push_back(std::stoi(name));
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (pid_t child : children[tree[i]]) tree.push_back(child);
  return tree;
}

// The process's command name (at most 15 characters, as the kernel keeps it).
inline std::string process_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// CPU seconds (user + system) the tree has used so far, by pid.
inline std::map<pid_t, double> cpu_seconds(pid_t root) {
  std::map<pid_t, double> used;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (pid_t pid : process_tree(root)) {
    const auto fields = stat_fields("/proc/" + std::to_string(pid) + "/stat");
    if (fields.size() < 13) continue;
    used[pid] = (std::stod(fields[11]) + std::stod(fields[12])) / tick;  // utime, stime
  }
  return used;
}

// Cores the tree keeps busy over the span (processes that start in it count from zero).
inline double busy_cores(pid_t root, std::chrono::seconds span) {
  const auto before = cpu_seconds(root);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const auto after = cpu_seconds(root);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double used = 0;
  for (const auto& [pid, seconds] : after) {
    const auto earlier = before.find(pid);
    used += seconds - (earlier == before.end() ? 0.0 : earlier->second);
  }
  return used / elapsed;
}

// Which figure of /proc/<pid>/smaps_rollup to add up: the proportional set
// size, or only the pages no other process maps (Private_Clean + Private_Dirty),
// which other processes sharing the same libraries cannot move.
enum class MemoryFigure { Proportional, Private };

// The figure of the tree in MB, and of each of its processes by command name.
inline double memory_megabytes(pid_t root, MemoryFigure figure, std::map<std::string, double>* by_name = nullptr) {
  double kilobytes = 0;
  for (pid_t pid : process_tree(root)) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream rollup(folder + "/smaps_rollup");
    double own = 0;
    for (std::string line; std::getline(rollup, line);) {
      const bool counted = figure == MemoryFigure::Proportional
                               ? line.starts_with("Pss:")
                               : line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:");
      if (counted) own += std::stod(line.substr(line.find(':') + 1));
    }
    kilobytes += own;
    if (by_name != nullptr) (*by_name)[process_name(pid)] += own / 1024.0;
  }
  return kilobytes / 1024.0;
}

// PSS of the tree in MB, and of each of its processes by command name.
inline double pss_megabytes(pid_t root, std::map<std::string, double>* by_name = nullptr) {
  return memory_megabytes(root, MemoryFigure::Proportional, by_name);
}

}  // namespace tesk::bench
