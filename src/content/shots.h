#pragma once
// One screenshot of the game as the page and the last-session record see it.

#include <cstdint>
#include <string>

namespace tesk::content {

// Field order is the JSON key order.
struct Shot {
  std::string path;           // the file's full path
  std::string name;           // the file name
  std::uint64_t takenAt = 0;  // last-write time, Unix milliseconds
  std::uint64_t bytes = 0;    // file size

  friend bool operator==(const Shot&, const Shot&) = default;
};

}  // namespace tesk::content
