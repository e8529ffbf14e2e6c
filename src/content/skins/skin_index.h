#pragma once
// The skin library on disk: "skins/index.json" (newest first) and one
// "<id>.png" per entry, holding the picture bytes exactly as received.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"

namespace tesk::content::skins {

// One library entry.
struct Saved {
  std::string id;
  std::string name;
  bool slim = false;
  bool armsChosen = false;    // the player chose the arm model; else it was detected
  std::uint64_t addedAt = 0;  // Unix milliseconds

  friend bool operator==(const Saved&, const Saved&) = default;
};

inline constexpr std::size_t kMaxSkins = 60;
// Far above what kMaxSkins entries take; a larger index is broken.
inline constexpr std::size_t kMaxSkinIndexBytes = 1024 * 1024;

// The system clock in Unix milliseconds, 0 before 1970.
[[nodiscard]] std::uint64_t unix_millis_now();

[[nodiscard]] std::filesystem::path skins_dir();
[[nodiscard]] std::filesystem::path skin_index_path();
// 20 lower-case hex digits: the only ids that name a file.
[[nodiscard]] bool is_skin_id(std::string_view id);
// The picture file of an id; nothing for any other id, so an edited index or
// a page argument never reaches a file outside the skins folder.
[[nodiscard]] std::optional<std::filesystem::path> skin_file_path(std::string_view id);

struct IndexRead {
  std::vector<Saved> entries;
  // The file is there but does not read as an index: kept aside before the next save.
  bool broken = false;
};

// The entries of the index text; any fault, one bad entry or a repeated key
// included, reads as an empty, broken index.
[[nodiscard]] IndexRead parse_skin_index(std::string_view text);
// A missing file is an empty index, not a broken one.
[[nodiscard]] IndexRead read_skin_index_file();
[[nodiscard]] std::vector<Saved> read_skin_index();

// Pretty JSON, two spaces, keys id, name, slim, armsChosen, addedAt.
[[nodiscard]] core::Result<std::string> serialize_skin_index(const std::vector<Saved>& entries);
// "skin.saveFailed" with the JSON or I/O error's text.
[[nodiscard]] core::Result<void> write_skin_index(const std::vector<Saved>& entries);

// The one lock around every read-change-write of the index, shared by all the
// skin commands of the process, so overlapping commands never drop an entry.
struct SkinIndexLock {
  std::mutex mutex;
};

// What a change does with the entries it was given.
enum class IndexChange : std::uint8_t { Write, Keep };

// Under the lock: reads the index, lets change edit the entries and, unless it
// failed or kept them, writes them back. A broken index is first renamed to
// "index.json.broken-<ms>", so a damaged file never costs the library; when
// that rename fails nothing is written ("skin.saveFailed").
template <class Change>
core::Result<void> edit_skin_index(SkinIndexLock& lock, Change&& change);

namespace detail {
[[nodiscard]] core::Result<void> set_broken_index_aside();
}

template <class Change>
core::Result<void> edit_skin_index(SkinIndexLock& lock, Change&& change) {
  const std::scoped_lock held(lock.mutex);
  auto read = read_skin_index_file();
  core::Result<IndexChange> outcome = change(read.entries);
  if (!outcome) return std::unexpected(outcome.error());
  if (*outcome == IndexChange::Keep) return {};
  if (read.broken) {
    if (auto aside = detail::set_broken_index_aside(); !aside) return aside;
  }
  return write_skin_index(read.entries);
}

}  // namespace tesk::content::skins
