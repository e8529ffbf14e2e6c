#pragma once
// Locks of single files, by path: whoever reads a file, changes it and writes
// it back holds that file's lock for the whole step, so two such steps never
// work from the same old content (the later write would drop the earlier
// change). Each lock has the rank File: the innermost, held over file work
// only, and one at a time.

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace tesk::core {

class FileLocks {
  struct Entry {
    std::mutex mutex;
    std::size_t users = 0;  // holders and waiters, under the registry's lock
    const std::string* key = nullptr;
  };

 public:
  class Held {
   public:
    Held(Held&& other) noexcept;
    Held& operator=(Held&&) = delete;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held();

   private:
    friend class FileLocks;
    Held(FileLocks* owner, Entry* entry) : owner_(owner), entry_(entry) {}
    FileLocks* owner_;
    Entry* entry_;
  };

  FileLocks() = default;
  FileLocks(const FileLocks&) = delete;
  FileLocks& operator=(const FileLocks&) = delete;

  // Waits for the file's lock. Paths that name one file through links or
  // "." and ".." share the lock; the file need not exist.
  [[nodiscard]] Held hold(const std::filesystem::path& file);

  // How many files have a lock now (held or waited for); tests see that none
  // is kept once its last holder is gone.
  [[nodiscard]] std::size_t size();

 private:
  void release(Entry* entry);

  std::mutex registry_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tesk::core
