#pragma once
// The launch's hash cache: per manifest file, the digest it was last proven to
// have with the size and times it had then. A file that still shows those
// values is trusted without being read. Losing the cache only costs hashing.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/files/file_hasher.h"
#include "game/files/manifest.h"

namespace tesk::game {

struct Stamp {
  std::string sha256;  // the manifest's text when the file was proven to match it
  std::uint64_t size = 0;
  std::uint64_t modified = 0;            // Unix nanoseconds
  std::optional<std::uint64_t> created;  // Unix nanoseconds, when the system keeps it

  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The stamps of one game folder during one launch sync; shared by its workers.
class StampStore {
 public:
  StampStore() = default;
  explicit StampStore(std::unordered_map<std::string, Stamp> stamps) : stamps_(std::move(stamps)) {}

  [[nodiscard]] std::optional<Stamp> find(const std::string& path) const;
  // Whether the path's stamp shows the read size and times and a digest equal
  // to sha256 but for letter case; one lookup, nothing copied.
  [[nodiscard]] bool vouches_for(const std::string& path, const Stamp& read, std::string_view sha256) const;
  // Stores the stamp unless an equal one is there; sets changed when it stored.
  void put(const std::string& path, const Stamp& stamp);
  // Sets changed only when something was removed.
  void erase(const std::string& path);
  // Removes every stamp whose path is not kept and returns a copy of the rest.
  [[nodiscard]] std::unordered_map<std::string, Stamp> prune(const std::set<std::string, std::less<>>& keep);
  [[nodiscard]] std::unordered_map<std::string, Stamp> snapshot() const;

  [[nodiscard]] bool changed() const { return changed_.load(); }
  // Reads and clears changed in one step.
  [[nodiscard]] bool take_changed() { return changed_.exchange(false); }

 private:
  // Held for one lookup (shared: the check workers look up side by side),
  // insertion or removal only.
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, Stamp> stamps_;
  std::atomic<bool> changed_{false};
};

[[nodiscard]] std::filesystem::path file_stamps_path(const std::filesystem::path& root);

// file-stamps.json as text (compact) and back; a text that breaks any reading
// rule, or has a version other than 1, gives none.
[[nodiscard]] std::string serialize_stamps(const std::unordered_map<std::string, Stamp>& stamps);
[[nodiscard]] std::optional<std::unordered_map<std::string, Stamp>> parse_stamps(std::string_view text);
// The same, read from the text it is given (no copy of a large file).
[[nodiscard]] std::optional<std::unordered_map<std::string, Stamp>> parse_owned_stamps(std::string text);

// Never fails: a missing or broken file gives an empty store.
[[nodiscard]] StampStore load_stamps(const std::filesystem::path& root);
// Writes only when the store changed since loading or the last save, after
// dropping stamps of paths not among the files. Write errors are ignored.
void save_stamps(StampStore& store, const std::filesystem::path& root, const std::vector<ManifestFile>& files);

// Size and times of a regular file (links followed), without digest; none for
// anything else, or a file without a usable modification time.
[[nodiscard]] std::optional<Stamp> read_file_stamp(const std::filesystem::path& path);

void remember_stamp(StampStore& store, const ManifestFile& file, const Stamp& read);
void forget_stamp(StampStore& store, const std::string& path);

// The quick check's decision for one file: (manifest path, ok). A trusted file
// is not read; any other one is hashed and stamped again when it matches.
[[nodiscard]] std::pair<std::string, bool> verify_with_stamp(const std::filesystem::path& root, StampStore& store,
                                                             const ManifestFile& file,
                                                             const FileHasher& hasher = system_file_hasher());

// Stamps a file that has just been written and verified.
void record_stamp(StampStore& store, const ManifestFile& file, const std::filesystem::path& resolved);

[[nodiscard]] std::set<std::string> collect_failed_paths(const std::vector<std::pair<std::string, bool>>& results);

}  // namespace tesk::game
