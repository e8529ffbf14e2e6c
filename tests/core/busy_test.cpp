/*
 * Checks the waiting and refusal rules built on a set of busy flags, without spending real time.
 * The waiting tests hand wait_sign_in a clock whose sleep just moves a stored time point forward,
 * so a twenty-second wait costs 200 quick calls. The other tests are tables: a row gives the
 * starting flags, the function under test runs on them, and both its answer and the flags left
 * behind are compared.
 */
#include "core/busy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesk::core {

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// BusyFlags and not in the unnamed one below. The row labels made with PrintToString use it as
// well.
static void PrintTo(const BusyFlags& f, std::ostream* out) {
  *out << "{launching=" << f.launching << " running=" << f.running << " repairing=" << f.repairing
       << " moving=" << f.moving << " signingIn=" << f.signingIn << " updating=" << f.updating << "}";
}

namespace {

using namespace std::chrono_literals;

// Time that moves only when the code under test sleeps.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  int sleeps = 0;
  std::function<void()> on_sleep;

  // Both callbacks capture this, so the FakeClock must stay alive and in place for as long as the
  // returned WaitClock is used.
  WaitClock wait_clock() {
    return WaitClock{
        .now = [this] { return now; },
        .sleep =
            [this](std::chrono::milliseconds duration) {
              EXPECT_EQ(duration, 100ms);
              now += duration;
              ++sleeps;
              // The hook runs after time and counter have moved, so during the first sleep it sees
              // sleeps equal to 1.
              if (on_sleep) on_sleep();
            },
    };
  }
};

TEST(WaitSignInTest, ReturnsAtOnceWhenNoSignInRuns) {
  Guarded<BusyFlags> busy{LockRank::Busy, BusyFlags{.running = true}};
  FakeClock clock;
  wait_sign_in(busy, clock.wait_clock());
  EXPECT_EQ(clock.sleeps, 0);
}

TEST(WaitSignInTest, GivesUpAfterTwentySecondsWithTheSignInStillUnderWay) {
  Guarded<BusyFlags> busy{LockRank::Busy, BusyFlags{.signingIn = true}};
  FakeClock clock;
  wait_sign_in(busy, clock.wait_clock());
  EXPECT_EQ(clock.sleeps, 200);  // polls of 100 ms until 20 whole seconds have passed
  EXPECT_TRUE(busy.with([](const BusyFlags& f) { return f.signingIn; }));
}

TEST(WaitSignInTest, ReturnsOnTheFirstPollAfterTheSignInEnds) {
  Guarded<BusyFlags> busy{LockRank::Busy, BusyFlags{.signingIn = true}};
  FakeClock clock;
  // Taking the busy lock here also proves it is not held across the sleep.
  clock.on_sleep = [&] {
    // The flag clears inside the fifth sleep, and the next look at it has to end the wait; one
    // poll too many would show as a count of 6.
    if (clock.sleeps == 5) busy.with([](BusyFlags& f) { f.signingIn = false; });
  };
  wait_sign_in(busy, clock.wait_clock());
  EXPECT_EQ(clock.sleeps, 5);
}

TEST(GameActivityTest, LaunchingOrRunningKeepsTheGameFolderBusy) {
  struct Case {
    BusyFlags flags;
    bool active;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{.launching = true}, true},  // already while the launch is only being prepared
      {{.running = true}, true},
      {{.repairing = true, .moving = true, .signingIn = true, .updating = true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    Guarded<BusyFlags> busy{LockRank::Busy, c.flags};
    EXPECT_EQ(is_game_active(busy), c.active);
    const auto idle = ensure_game_idle(busy);
    if (c.active) {
      ASSERT_FALSE(idle);
      EXPECT_EQ(idle.error(), error_key("launch.alreadyRunning"));
    } else {
      EXPECT_TRUE(idle);
    }
    // The two calls above just look at the flags, so the record must come out as it went in.
    EXPECT_EQ(busy.with([](const BusyFlags& f) { return f; }), c.flags);
  }
}

struct GuardCase {
  BusyFlags flags;
  std::string refusal;  // empty: the guard passes
};

// A refusal leaves the flags as they were; a pass sets exactly the guard's own flag.
void check_guard(Result<void> (*guard)(BusyFlags&), bool BusyFlags::*own, const std::vector<GuardCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    BusyFlags flags = c.flags;
    const auto result = guard(flags);
    BusyFlags expected = c.flags;
    if (c.refusal.empty()) {
      EXPECT_TRUE(result);
      // With own pointing at repairing, an empty record must come back with repairing alone.
      // Comparing whole records also catches a guard that sets a second flag.
      expected.*own = true;
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), error_key(c.refusal));
    }
    EXPECT_EQ(flags, expected);
  }
}

TEST(BusyGuardTest, RefusesEveryJobButARunningGame) {
  check_guard(busy_guard_check, &BusyFlags::repairing,
              {
                  {{}, ""},
                  {{.running = true}, ""},
                  {{.launching = true}, "busy"},
                  {{.repairing = true}, "busy"},
                  {{.moving = true}, "busy"},
                  {{.signingIn = true}, "busy"},
                  {{.updating = true}, "busy"},
                  {{.launching = true, .running = true}, "busy"},
              });
}

TEST(LoginGuardTest, GameJobsComeBeforeASignInUnderWay) {
  // Rows with two flags fix the order of the checks: repairing with signingIn gives
  // login.gamePreparing, while running with signingIn gives login.inProgress, because a running
  // game is no obstacle here.
  check_guard(login_guard, &BusyFlags::signingIn,
              {
                  {{}, ""},
                  {{.running = true}, ""},
                  {{.moving = true}, ""},
                  {{.running = true, .moving = true}, ""},
                  {{.launching = true}, "login.gamePreparing"},
                  {{.repairing = true}, "login.gamePreparing"},
                  {{.updating = true}, "login.gamePreparing"},
                  {{.repairing = true, .signingIn = true}, "login.gamePreparing"},
                  {{.signingIn = true}, "login.inProgress"},
                  {{.running = true, .signingIn = true}, "login.inProgress"},
              });
}

}  // namespace
}  // namespace tesk::core
