#pragma once
// What the benchmarks share: timing, medians and the index of the shared
// benchmark tree ("path<TAB>size<TAB>sha256" lines).

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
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

// The text up to the first separator, which is taken off the text too.
inline std::string_view take_until(std::string_view& text, char separator) {
  const std::size_t end = std::min(text.find(separator), text.size());
  const std::string_view taken = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return taken;
}

// The index as manifest files whose url is url_prefix followed by the path.
// Read in one piece: the stamped check times it as its stand-in for the manifest.
inline std::vector<game::ManifestFile> read_tree_index(const std::filesystem::path& index,
                                                       const std::string& url_prefix) {
  std::vector<game::ManifestFile> files;
  const std::string text = core::read_file(index).value_or("");
  files.reserve(static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view line = take_until(rest, '\n');
    game::ManifestFile file;
    file.path = take_until(line, '\t');
    const std::string_view size = take_until(line, '\t');
    file.sha256 = take_until(line, '\t');
    std::from_chars(size.data(), size.data() + size.size(), file.size);
    file.url = url_prefix + file.path;
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace tesk::bench
