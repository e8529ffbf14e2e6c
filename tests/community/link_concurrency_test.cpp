// The link flow with several callers at once: each request gets its own
// answer, and every worker ends (the fixture joins them).

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "community/link_fixture.h"

namespace tesk::community {
namespace {

// Calls the link commands from several threads at once, first to see that each preview gets an
// answer of its own, then that begins racing a cancel leave neither a worker nor an open session.
class LinkConcurrency : public LinkFixture {};

TEST_F(LinkConcurrency, CallersQueueAndEachGetsItsOwnAnswer) {
  ASSERT_EQ(begin(), "unlinked");
  // One slot for each thread, made beforehand. A refused call leaves its slot empty and so fails
  // the comparison.
  std::vector<std::string> ids(4);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    callers.emplace_back([&, i] {
      const auto reply = call("bind_code_preview", {{"code", "AB12CD34EF56"}});
      if (reply.kind == core::Reply::Kind::Value) ids[i] = value_of(reply).value("requestId", "");
    });
  }
  for (auto& caller : callers) caller.join();
  // Sets are compared because the callers may be served in any order; a repeated id would make the
  // set smaller.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()),
            (std::set<std::string>{"launcher-link-1", "launcher-link-2", "launcher-link-3", "launcher-link-4"}));
}

TEST_F(LinkConcurrency, RacingBeginsAndCancelsLeaveNoWorkerBehind) {
  std::vector<std::thread> racers;
  for (int i = 0; i < 3; ++i) racers.emplace_back([&] { (void)call("bind_begin"); });
  racers.emplace_back([&] { (void)call("bind_cancel"); });
  for (auto& racer : racers) racer.join();
  (void)call("bind_cancel");
  // The racing cancel may have run before some begin, so the cancel above comes after all racers
  // have joined, and only then are the workers awaited.
  join_workers();
  EXPECT_FALSE(flow_running());
  EXPECT_TRUE(wait_for([&] { return fake_.open_sessions() == 0; }));
}

}  // namespace
}  // namespace tesk::community
