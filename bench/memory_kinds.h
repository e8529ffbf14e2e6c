#pragma once
// Where a process tree's PSS goes, by kind of mapping, read from
// /proc/<pid>/smaps: the malloc heap, other anonymous memory (the script
// engine's heap, GL buffers and textures of the software rasteriser, decoded
// pictures, painted tiles), thread stacks, the software GL driver's code
// (LLVM, llvmpipe), WebKit's own code, the shared memory the frames travel
// in, and the other libraries and files.

#include <sys/types.h>

#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "process_figures.h"

namespace tesk::bench {

// The kind a mapping of smaps counts under, by its name (the rest of its line).
inline std::string memory_kind(std::string_view name) {
  if (name == "[heap]") return "heap";
  if (name.empty() || name.starts_with("[anon")) return "anonymous";
  if (name.starts_with("[stack")) return "stacks";
  const auto has = [&](std::string_view part) { return name.find(part) != std::string_view::npos; };
  if (has("memfd:") || has("SYSV") || has("/dev/shm/")) return "shared";
  if (has("libLLVM") || has("_dri.so") || has("libgallium") || has("libGL") || has("libEGL") || has("libglapi"))
    return "GL driver";
  if (has("libwebkit2gtk") || has("libjavascriptcoregtk")) return "WebKit";
  return "other";
}

// The name part of an smaps mapping line ("start-end perms offset dev inode name").
inline std::string_view mapping_name(std::string_view line) {
  std::size_t at = 0;
  for (int field = 0; field < 5; ++field) {
    at = line.find(' ', at);
    if (at == std::string_view::npos) return {};
    while (at < line.size() && line[at] == ' ') ++at;
  }
  return line.substr(at);
}

// True for the first line of a mapping in smaps (its address range), not one of its fields.
inline bool is_mapping_line(std::string_view line) {
  const auto dash = line.find('-');
  return dash != std::string_view::npos && dash > 0 &&
         line.substr(0, dash).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// PSS in MB of every process of the tree, by command name, then by kind.
inline std::map<std::string, std::map<std::string, double>> pss_by_kind(pid_t root) {
  std::map<std::string, std::map<std::string, double>> kinds;
  for (pid_t pid : process_tree(root)) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream comm(folder + "/comm");
    std::string process;
    std::getline(comm, process);
    std::ifstream smaps(folder + "/smaps");
    std::string kind = "other";
    for (std::string line; std::getline(smaps, line);) {
      if (is_mapping_line(line))
        kind = memory_kind(mapping_name(line));
      else if (line.starts_with("Pss:"))
        kinds[process][kind] += std::stod(line.substr(4)) / 1024.0;
    }
  }
  return kinds;
}

}  // namespace tesk::bench
