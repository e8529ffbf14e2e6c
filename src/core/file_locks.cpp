/*
 * Keeps one mutex per file in a map keyed by resolved path, created on first use and erased with
 * its last user. The registry's lock guards the map and the user counts.
 */
#include "core/file_locks.h"

#include <system_error>
#include <utility>

#include "core/guarded.h"

namespace tesk::core {
namespace {

namespace fs = std::filesystem;

std::string key_of(const fs::path& file) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(file, error);
  if (error) canonical = fs::absolute(file, error).lexically_normal();
  return canonical.native();
}

}  // namespace

// The source loses its owner, so only one of the two releases the lock.
FileLocks::Held::Held(Held&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), entry_(std::exchange(other.entry_, nullptr)) {}

FileLocks::Held::~Held() {
  if (owner_ != nullptr) owner_->release(entry_);
}

FileLocks::Held FileLocks::hold(const fs::path& file) {
  const std::string key = key_of(file);
  lock_order::acquire(LockRank::File);
  Entry* entry = nullptr;
  {
    const std::scoped_lock registry(registry_);
    const auto [at, made] = entries_.try_emplace(key);
    entry = &at->second;
    // Map nodes never move, so this pointer and the entry's address survive other insertions and
    // erasures.
    if (made) entry->key = &at->first;
    // Counted before waiting, so a holder releasing meanwhile cannot erase the entry.
    ++entry->users;
  }
  // Waited for outside the registry's lock, so other files stay free meanwhile.
  entry->mutex.lock();
  return Held(this, entry);
}

void FileLocks::release(Entry* entry) {
  // Unlocked while this user still counts, since the entry may be destroyed just below.
  entry->mutex.unlock();
  {
    const std::scoped_lock registry(registry_);
    if (--entry->users == 0) entries_.erase(entries_.find(*entry->key));
  }
  lock_order::release(LockRank::File);
}

std::size_t FileLocks::size() {
  const std::scoped_lock registry(registry_);
  return entries_.size();
}

}  // namespace tesk::core
