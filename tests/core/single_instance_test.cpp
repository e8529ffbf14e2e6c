#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_lock.h"
#include "support/temp_dir.h"

namespace tesk::platform {
namespace {

using namespace std::chrono_literals;
using Outcome = InstanceClaim::Outcome;

TEST(SingleInstance, ALaterStartShowsTheFirstAndTheNameIsFreedAfterwards) {
  test::TempDir dir;
  const auto lock = dir / "data" / "instance.lock";
  std::atomic<int> shown = 0;
  auto first = claim_single_instance(lock, [&] { ++shown; });
  ASSERT_EQ(first.outcome, Outcome::First) << first.detail;

  for (int start = 1; start <= 2; ++start) {
    const auto later = claim_single_instance(lock, [] { ADD_FAILURE() << "a later start must not listen"; });
    EXPECT_EQ(later.outcome, Outcome::ShownOther) << later.detail;
    EXPECT_EQ(later.instance, nullptr);
    // The first answers only after its callback ran.
    EXPECT_EQ(shown, start);
  }

  first.instance.reset();
  const auto next = claim_single_instance(lock, {});
  EXPECT_EQ(next.outcome, Outcome::First) << next.detail;
}

TEST(SingleInstanceConcurrency, TenSimultaneousClaimsGiveExactlyOneFirst) {
  test::TempDir dir;
  const auto lock = dir / "instance.lock";
  std::atomic<int> shown = 0;
  std::vector<InstanceClaim> claims(10);
  std::vector<std::thread> starts;
  for (auto& claim : claims) starts.emplace_back([&] { claim = claim_single_instance(lock, [&] { ++shown; }); });
  for (auto& start : starts) start.join();

  int first = 0;
  int shown_other = 0;
  for (const auto& claim : claims) {
    first += claim.outcome == Outcome::First;
    shown_other += claim.outcome == Outcome::ShownOther;
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(shown_other, 9);
  EXPECT_EQ(shown, 9);
}

TEST(SingleInstance, LockFilesInDifferentFoldersAreIndependentEvenWithLongPaths) {
  test::TempDir dir;
  const auto deep = dir / std::string(150, 'a') / std::string(150, 'b') / "instance.lock";
  const auto other = dir / std::string(150, 'a') / std::string(150, 'c') / "instance.lock";
  EXPECT_NE(instance_socket_name(deep), instance_socket_name(other));
  EXPECT_LE(instance_socket_name(deep).size(), 106u);
  const auto one = claim_single_instance(deep, {});
  const auto two = claim_single_instance(other, {});
  EXPECT_EQ(one.outcome, Outcome::First) << one.detail;
  EXPECT_EQ(two.outcome, Outcome::First) << two.detail;
}

TEST(SingleInstance, AHolderThatNeverListensLeavesTheClaimUnsettled) {
  test::TempDir dir;
  const auto lock = dir / "instance.lock";
  auto holder = try_lock_file(lock);
  ASSERT_TRUE(holder);
  const auto claim = claim_single_instance(lock, {}, 100ms);
  EXPECT_EQ(claim.outcome, Outcome::Unavailable);
  EXPECT_FALSE(claim.detail.empty());
}

}  // namespace
}  // namespace tesk::platform
