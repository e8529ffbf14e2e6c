/*
 * Gives session tests a base class that wires a session registry to a local fake and takes both
 * down in a fixed order. The constructor installs the services, connect() opens a session as
 * steve(), and the destructor closes it before waiting for the fake to report none open.
 */
#pragma once
// The session against the online-service fake: a registry whose services
// point at the fake and whose clock the test moves by hand.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "capes/online.h"
#include "fakes/online/online_fake.h"
#include "support/polling.h"

namespace tesk::capes {

// Time moves only through advance(). The offset is atomic so that one thread can read now() while
// another advances it.
class ManualClock final : public SessionClock {
 public:
  SteadyTime now() const override { return start_ + std::chrono::nanoseconds(offset_.load()); }
  void advance(std::chrono::nanoseconds step) { offset_ += step.count(); }

 private:
  const SteadyTime start_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offset_{0};
};

inline constexpr std::string_view kPlainUuid = "0123456789abcdef0123456789abcdef";
inline constexpr std::string_view kUuid = "01234567-89ab-cdef-0123-456789abcdef";

inline OnlineIdentity steve() { return {"Steve", std::string(kUuid), "access-token-1"}; }

class OnlineSessionTest : public ::testing::Test {
 protected:
  OnlineSessionTest() { sessions_.set_services(services()); }

  ~OnlineSessionTest() override {
    // No keep-alive thread outlives the test's fake.
    close_online_session(sessions_);
    fake_.close_sessions(false);
    // Keeps fake_ from being destroyed while it still counts a session as open.
    EXPECT_TRUE(test::wait_until([&] { return fake_.open_sessions() == 0; }, std::chrono::seconds(10)));
  }

  OnlineServices services() {
    OnlineServices services;
    // The addresses are copied in, so the lambda holds no reference to fake_.
    services.endpoints = [base = fake_.base_url(), join = fake_.join_url(), texture = fake_.texture_base()] {
      return OnlineEndpoints{base, join, texture};
    };
    services.clock = clock_;
    services.handshake_timeout = std::chrono::seconds(5);
    return services;
  }

  // Returns null on failure, after recording the reason; EXPECT does not end the calling test.
  SessionHandle connect() {
    auto session = online_session(sessions_, steve());
    EXPECT_TRUE(session.has_value()) << (session ? "" : session.error().reason);
    return session ? *session : nullptr;
  }

  static bool wait_for(const std::function<bool()>& done) { return test::wait_until(done, std::chrono::seconds(10)); }

  // The log's messages from the launcher, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& event : fake_.log()) {
      if (event.kind == "message") texts.push_back(event.body);
    }
    return texts;
  }

  // Declared first, so it exists when the constructor calls services() and is destroyed after
  // sessions_.
  test::online::OnlineFake fake_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  OnlineSessions sessions_;
};

}  // namespace tesk::capes
