#pragma once
// What the benchmarks share: timing, medians and the index of the shared
// benchmark tree ("path<TAB>size<TAB>sha256" lines).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/files/manifest.h"

namespace tesk::bench {

inline double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0.0 : values[values.size() / 2];
}

inline double median_of(int runs, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(seconds_of(run));
  return median(std::move(times));
}

// The machine's one-minute load average, printed beside the figures.
inline double load_average() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

// Medians of two runs taken in turn (a, b, a, b, ...), so that a machine whose
// load changes while they run weighs on both sides alike.
inline std::pair<double, double> paired_medians(int runs, const std::function<void()>& a,
                                                const std::function<void()>& b) {
  std::vector<double> first;
  std::vector<double> second;
  for (int i = 0; i < runs; ++i) {
    first.push_back(seconds_of(a));
    second.push_back(seconds_of(b));
  }
  return {median(std::move(first)), median(std::move(second))};
}

// The index as manifest files whose url is url_prefix followed by the path.
inline std::vector<game::ManifestFile> read_tree_index(const std::filesystem::path& index,
                                                       const std::string& url_prefix) {
  std::vector<game::ManifestFile> files;
  std::ifstream in(index);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    game::ManifestFile file;
    std::string size;
    std::getline(fields, file.path, '\t');
    std::getline(fields, size, '\t');
    std::getline(fields, file.sha256, '\t');
    file.size = std::stoull(size);
    file.url = url_prefix + file.path;
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace tesk::bench
