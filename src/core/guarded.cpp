#include "core/guarded.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tesk::core {
namespace {

// The one process-wide switch of the checker; set once at start-up by tests.
std::atomic<bool> strict_mode{false};

// The ranks this thread holds, in the order it took them.
std::vector<LockRank>& held_ranks() {
  thread_local std::vector<LockRank> held = [] {
    std::vector<LockRank> ranks;
    ranks.reserve(16);
    return ranks;
  }();
  return held;
}

bool is_settings_or_accounts(LockRank rank) { return rank == LockRank::Settings || rank == LockRank::Accounts; }

// The held lock that forbids taking `rank`, if any.
const LockRank* conflict_with(const std::vector<LockRank>& held, LockRank rank) {
  for (const LockRank& other : held) {
    if (static_cast<int>(rank) <= static_cast<int>(other)) return &other;
    if (is_settings_or_accounts(rank) && is_settings_or_accounts(other)) return &other;
  }
  return nullptr;
}

void report(LockRank taking, LockRank holding) {
  // One write, so lines from several threads do not interleave.
  std::fprintf(stderr, "lock order violated: taking the %s lock while holding the %s lock\n", lock_rank_name(taking),
               lock_rank_name(holding));
  if (strict_mode.load(std::memory_order_relaxed)) {
    std::fflush(stderr);
    std::abort();
  }
}

}  // namespace

const char* lock_rank_name(LockRank rank) {
  switch (rank) {
    case LockRank::Busy:
      return "busy";
    case LockRank::Launch:
      return "launch";
    case LockRank::Repair:
      return "repair";
    case LockRank::Settings:
      return "settings";
    case LockRank::Accounts:
      return "accounts";
    case LockRank::Update:
      return "update";
    case LockRank::Capes:
      return "capes";
    case LockRank::Online:
      return "online";
    case LockRank::LinkSession:
      return "linkSession";
    case LockRank::BindCancel:
      return "bindCancel";
    case LockRank::LoginCancel:
      return "loginCancel";
    case LockRank::File:
      return "file";
  }
  return "unknown";
}

namespace lock_order {

void acquire(LockRank rank) {
  auto& held = held_ranks();
  // Checked before the mutex is taken, so a re-entry is reported instead of hanging.
  if (const LockRank* other = conflict_with(held, rank)) report(rank, *other);
  held.push_back(rank);
}

void release(LockRank rank) {
  auto& held = held_ranks();
  // Locks may be released in any order; drop the latest one of this rank.
  const auto it = std::find(held.rbegin(), held.rend(), rank);
  if (it != held.rend()) held.erase(std::next(it).base());
}

void set_strict(bool strict) { strict_mode.store(strict, std::memory_order_relaxed); }

}  // namespace lock_order
}  // namespace tesk::core
