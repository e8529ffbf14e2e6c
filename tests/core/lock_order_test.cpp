#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/guarded.h"

namespace tesk::core {
namespace {

// One lock of every rank, as Core has them.
struct Locks {
  Guarded<int> busy{LockRank::Busy};
  Guarded<int> launch{LockRank::Launch};
  Guarded<int> repair{LockRank::Repair};
  Guarded<int> settings{LockRank::Settings};
  Guarded<int> accounts{LockRank::Accounts};
  Guarded<int> update{LockRank::Update};
  Guarded<int> capes{LockRank::Capes};
};

// Takes the locks in the order given, each inside the ones before it.
void nest(const std::vector<Guarded<int>*>& order) {
  std::vector<Guarded<int>::Lock> held;
  for (auto* guarded : order) held.push_back(guarded->lock());
}

TEST(LockOrderDeathTest, BrokenOrdersAbortNamingBothLocks) {
  Locks l;
  struct Case {
    std::vector<Guarded<int>*> order;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{&l.settings, &l.accounts}, "taking the accounts lock while holding the settings lock"},
      {{&l.accounts, &l.settings}, "taking the settings lock while holding the accounts lock"},
      {{&l.busy, &l.settings, &l.update, &l.accounts}, "taking the accounts lock while holding the settings lock"},
      {{&l.settings, &l.settings}, "taking the settings lock while holding the settings lock"},
      {{&l.busy, &l.busy}, "taking the busy lock while holding the busy lock"},
      {{&l.launch, &l.busy}, "taking the busy lock while holding the launch lock"},
      {{&l.settings, &l.launch}, "taking the launch lock while holding the settings lock"},
      {{&l.accounts, &l.launch}, "taking the launch lock while holding the accounts lock"},
      {{&l.settings, &l.repair}, "taking the repair lock while holding the settings lock"},
      {{&l.update, &l.accounts}, "taking the accounts lock while holding the update lock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_DEATH(nest(c.order), c.message);
  }
}

TEST(LockOrderTest, TheAgreedOrdersPass) {
  Locks l;
  // Each passes only if the checker forgets a lock once it is released.
  nest({&l.busy, &l.accounts, &l.update});
  nest({&l.busy, &l.settings, &l.update});
  nest({&l.busy, &l.launch, &l.repair, &l.settings, &l.update, &l.capes});
  nest({&l.repair, &l.settings});
  nest({&l.accounts, &l.capes});
  {
    // The start-up snapshot: the launch lock held while settings, then accounts, are read.
    auto launch = l.launch.lock();
    l.settings.with([](int&) {});
    l.accounts.with([](int&) {});
  }
  {
    // Released out of order: the outer lock goes first, the inner stays counted.
    auto busy = l.busy.lock();
    auto settings = l.settings.lock();
    busy.unlock();
    settings.unlock();
    auto busy_again = l.busy.lock();
  }
}

TEST(LockOrderDeathTest, AnInnerLockStillHeldIsCountedAfterTheOuterOneIsReleased) {
  Locks l;
  EXPECT_DEATH(
      {
        auto busy = l.busy.lock();
        auto accounts = l.accounts.lock();
        busy.unlock();
        auto settings = l.settings.lock();
      },
      "taking the settings lock while holding the accounts lock");
}

TEST(LockOrderTest, EachThreadHasItsOwnHeldLocks) {
  Locks l;
  std::latch both_hold(2);
  // Settings on one thread and accounts on another is no violation.
  std::thread other([&] {
    auto accounts = l.accounts.lock();
    both_hold.arrive_and_wait();
  });
  {
    auto settings = l.settings.lock();
    both_hold.arrive_and_wait();
  }
  other.join();
}

TEST(LockOrderTest, OutsideTestsABrokenOrderIsOneLineOnStandardError) {
  Locks l;
  lock_order::set_strict(false);
  testing::internal::CaptureStderr();
  nest({&l.settings, &l.accounts});
  const std::string output = testing::internal::GetCapturedStderr();
  lock_order::set_strict(true);
  EXPECT_EQ(output, "lock order violated: taking the accounts lock while holding the settings lock\n");
  nest({&l.settings, &l.update});  // the violation left nothing behind
}

}  // namespace
}  // namespace tesk::core
