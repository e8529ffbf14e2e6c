#pragma once
// The record of a running link flow in Core, and the channel through which
// commands hand their requests to the flow's worker thread.

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace tesk::community {

using LinkAnswer = core::Result<nlohmann::json>;

// The one answer of one request. Whichever comes first wins: the worker
// taking the request to send it, or its caller giving up on it, so a request
// nobody waits for any more is never sent.
struct LinkReply {
  std::promise<LinkAnswer> promise;

  // The worker's side: false when the caller gave up first.
  [[nodiscard]] bool take() { return claim(kTaken); }
  // The caller's side: false when the request has already gone out.
  [[nodiscard]] bool abandon() { return claim(kAbandoned); }

 private:
  static constexpr int kQueued = 0;
  static constexpr int kTaken = 1;
  static constexpr int kAbandoned = 2;
  bool claim(int stage) {
    int expected = kQueued;
    return stage_.compare_exchange_strong(expected, stage);
  }
  std::atomic<int> stage_{kQueued};
};

struct LinkRequest {
  nlohmann::json message;
  std::shared_ptr<LinkReply> reply;
};

// Unbounded, many senders, one receiver (the worker), never blocks for long.
class LinkChannel {
 public:
  // False once the channel is closed.
  [[nodiscard]] bool send(LinkRequest request);
  struct Taken {
    std::optional<LinkRequest> request;  // nothing queued when empty and open
    bool closed = false;
  };
  [[nodiscard]] Taken try_take();
  // Queued requests are dropped unanswered; their callers hear that the worker is gone.
  void close();

 private:
  std::mutex mutex_;
  std::deque<LinkRequest> queue_;
  bool closed_ = false;
};

using RunningFlag = std::shared_ptr<std::atomic<bool>>;

struct LinkSession {
  std::shared_ptr<LinkChannel> channel;
  std::string uuid;  // dashed lower case
  RunningFlag running;

  LinkSession(std::shared_ptr<LinkChannel> request_channel, std::string player_uuid, RunningFlag flag)
      : channel(std::move(request_channel)), uuid(std::move(player_uuid)), running(std::move(flag)) {}
  // Dropping the record is dropping the sending side: the worker finds its channel closed.
  ~LinkSession() {
    if (channel) channel->close();
  }
  LinkSession(const LinkSession&) = delete;
  LinkSession& operator=(const LinkSession&) = delete;
};

}  // namespace tesk::community
