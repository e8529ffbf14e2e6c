#pragma once
// A value with a lock of its own. Every part of Core is one; the rank of each
// lock encodes the order in which a thread may take them:
//   1. the busy lock is always the outermost;
//   2. the settings and accounts locks are never held together;
//   3. the launch lock is never taken while holding the settings or accounts lock;
//   4. the update lock is taken last (inside settings or accounts);
//   5. the repair lock comes before the settings lock;
//   6. no lock is re-entered;
//   7. a file's lock (FileLocks) is the innermost: held over file work only,
//      one file at a time, with nothing taken inside it.
// Every acquisition is checked against the locks the thread already holds.
// Tests make a violation fatal; the launcher reports it on standard error.

#include <mutex>
#include <utility>

namespace tesk::core {

enum class LockRank : int {
  Busy = 10,
  Launch = 20,
  Repair = 30,
  Settings = 40,
  Accounts = 41,
  Update = 50,
  Capes = 60,
  Online = 70,
  LinkSession = 80,
  BindCancel = 81,
  LoginCancel = 82,
  File = 90,
};

[[nodiscard]] const char* lock_rank_name(LockRank rank);

namespace lock_order {
// Records that this thread takes / released a lock of the rank; reports a
// broken order.
void acquire(LockRank rank);
void release(LockRank rank);
// Makes a broken order abort the process (tests).
void set_strict(bool strict);
}  // namespace lock_order

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock() { unlock(); }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

    void unlock() {
      if (owner_ == nullptr) return;
      owner_->mutex_.unlock();
      lock_order::release(owner_->rank_);
      owner_ = nullptr;
    }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner) : owner_(owner) {
      lock_order::acquire(owner_->rank_);
      owner_->mutex_.lock();
    }
    Guarded* owner_;
  };

  template <class... Args>
  explicit Guarded(LockRank rank, Args&&... args) : rank_(rank), value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  [[nodiscard]] Lock lock() { return Lock(this); }

  // Runs fn with the value under the lock and returns what it returns.
  template <class Fn>
  decltype(auto) with(Fn&& fn) {
    auto held = lock();
    return std::forward<Fn>(fn)(*held);
  }

  [[nodiscard]] LockRank rank() const { return rank_; }

 private:
  const LockRank rank_;
  std::mutex mutex_;
  T value_;
};

}  // namespace tesk::core
