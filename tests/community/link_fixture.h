/*
 * Puts the link commands between a loopback service and a worker the test can follow. The
 * constructor points the launcher's URLs at the fake, SetUp stores an unlinked player's account
 * and registers the commands, and begin() starts a flow. The worker reports through the hooks in
 * services_, so a test moves clock_, waits for passes_ to grow and then looks at the fake's log.
 * TearDown has to stop the flow before it joins, since the hooks use this fixture's members.
 */
#pragma once
// A back end whose online service is the loopback fake, a Microsoft account
// the fake knows, and the link commands on timings the test controls: a clock
// it moves by hand, a count of the worker's passes and the worker's thread
// joined when the test ends.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/store.h"
#include "capes/online.h"
#include "capes/online_fixture.h"
#include "community/bind/link_commands.h"
#include "community/bind/link_flow.h"
#include "community/link_session.h"
#include "core/core.h"
#include "fakes/online/online_fake.h"
#include "support/command_fixture.h"
#include "support/polling.h"

namespace tesk::community {

// SetUp stores the same id without dashes in the account, while the fake and session->uuid() use
// this dashed form.
inline constexpr const char* kPlayerUuid = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
inline constexpr const char* kPlayerToken = "steve-game-token";

using HandClock = capes::ManualClock;

class LinkFixture : public test::CommandFixture {
 protected:
  LinkFixture()
      : online_env_("TESK_ONLINE_URL", fake_.base_url().c_str()),
        join_env_("TESK_JOIN_URL", fake_.join_url().c_str()),
        texture_env_("TESK_TEXTURE_URL", fake_.texture_base().c_str()) {}

  void SetUp() override {
    CommandFixture::SetUp();
    fake_.add_player("Steve", kPlayerUuid, kPlayerToken);
    // Unlinked is what makes begin() start a flow; for a linked player it installs a session at
    // once.
    fake_.set_linked(kPlayerUuid, false);
    {
      auto store = core_->accounts->lock();
      store->current = "Steve";
      store->accounts.push_back({"Steve", "0f1e2d3c4b5a49788695a4b3c2d1e0f9", "refresh", kPlayerToken,
                                 accounts::AccountKind::Microsoft, accounts::AccountState::Online});
    }
    register_link_commands(*dispatcher_, services_);
  }

  // The order matters: a worker still in its flow would block the join, and a joinable std::thread
  // that is destroyed ends the process.
  void TearDown() override {
    cancel_link(*core_);
    capes::close_online_session(*core_->online);
    join_workers();
    fake_.close_sessions(false);
    EXPECT_TRUE(test::wait_until([&] { return fake_.open_sessions() == 0; }, std::chrono::seconds(10)));
  }

  // Runs as the initialiser of services_, so the members it reads or captures are declared above
  // that one.
  std::shared_ptr<LinkServices> make_services() {
    auto services = std::make_shared<LinkServices>();
    services->timings.clock = clock_;
    services->timings.after_pass = [this] { ++passes_; };
    services->timings.start_thread = [this](std::function<void()> body) {
      const std::scoped_lock lock(threads_mutex_);
      workers_.emplace_back(std::move(body));
      return true;
    };
    return services;
  }

  // Swaps the list out under the lock and joins without it. A second call finds an empty list, so
  // a test may join before TearDown does.
  void join_workers() {
    std::vector<std::thread> workers;
    {
      const std::scoped_lock lock(threads_mutex_);
      workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
  }

  // A few whole passes of the worker from now.
  bool wait_passes(int count = 2) {
    // One pass may be half done at this moment. From 5, the count of 7 means that pass 7 began
    // after the call.
    const auto from = passes_.load();
    return test::wait_until([&] { return passes_.load() >= from + count; }, std::chrono::seconds(10));
  }

  static bool wait_for(const std::function<bool()>& done) { return test::wait_until(done, std::chrono::seconds(10)); }

  bool flow_running() {
    // An empty slot and a null session both count as not running.
    return core_->linkSession.with([](const std::optional<std::shared_ptr<LinkSession>>& slot) {
      return slot && *slot && (*slot)->running->load();
    });
  }

  std::string begin() {
    const auto reply = value_of(call("bind_begin"));
    return reply.value("state", "");
  }

  // Link messages the launcher sent, in order (pings left out unless asked).
  std::vector<std::string> sent(bool with_pings = false) const {
    std::vector<std::string> texts;
    for (const auto& event : fake_.log()) {
      if (event.kind != "message" || event.body.find("\"authenticate\"") != std::string::npos) continue;
      if (!with_pings && event.body == R"({"type":"ping"})") continue;
      texts.push_back(event.body);
    }
    return texts;
  }
  std::size_t pings() const {
    std::size_t count = 0;
    for (const auto& event : fake_.log()) count += event.kind == "message" && event.body == R"({"type":"ping"})";
    return count;
  }

  static nlohmann::json error_of(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return nlohmann::json::parse(reply.body);
  }

  // Declared before the environment overrides, whose initialisers read its URLs.
  test::online::OnlineFake fake_;
  test::ScopedEnv online_env_;
  test::ScopedEnv join_env_;
  test::ScopedEnv texture_env_;
  std::shared_ptr<HandClock> clock_ = std::make_shared<HandClock>();
  std::atomic<std::uint64_t> passes_{0};
  std::mutex threads_mutex_;
  std::vector<std::thread> workers_;
  std::shared_ptr<LinkServices> services_ = make_services();
};

}  // namespace tesk::community
