/*
 * Runs one link flow on its own thread. Each pass checks the flow's age, takes a queued request if
 * none is pending, pings when due and then reads one frame. A preview answers its request at once,
 * but a link result is held until the service authenticates the connection or an error, a timeout
 * or a lost connection settles it. The pending request and the held result are touched by this
 * thread alone and need no lock; callers reach it through the channel and the running flag.
 */
#include "community/bind/link_worker.h"

#include <optional>
#include <string>
#include <utility>

#include "community/bind/link_messages.h"
#include "core/core.h"

namespace tesk::community {
namespace {

using json = nlohmann::json;

struct Pending {
  std::shared_ptr<LinkReply> reply;
  std::string requestId;
  capes::SteadyTime sentAt;
};

// Decides the cleanup in finish: Normal closes the connection, Failed only drops it, TakenOver
// leaves it to the online session.
enum class End { None, Normal, Failed, TakenOver };

class Worker {
 public:
  explicit Worker(LinkWorkerStart start) : s_(std::move(start)) {}

  void run() {
    // Reads have to give up after a while, or a quiet service would keep the loop from its queue,
    // its pings and the running flag.
    capes::set_session_read_timeout(*s_.socket.websocket);
    const auto started = now();
    // Also counts as the last ping, so the first real one is due a full interval later, 30 s by
    // default.
    lastPing_ = started;
    End end = End::None;
    while (end == End::None) {
      end = pass(started);
      if (s_.timings.after_pass) s_.timings.after_pass();
      // This is how cancel_link ends the loop. An end already decided by the pass is kept, so a
      // taken-over connection is not closed.
      if (end == End::None && !s_.running->load()) end = End::Normal;
    }
    finish(end);
  }

 private:
  capes::SteadyTime now() const { return s_.timings.clock->now(); }

  End pass(capes::SteadyTime started) {
    if (now() - started > s_.timings.life) return End::Normal;
    if (!pending_) {
      if (const End end = take_request(); end != End::None) return end;
    }
    // settle and not fail, so that a link result already held reaches the caller instead of the
    // timeout error.
    if (pending_ && now() - pending_->sentAt > s_.timings.pending) settle(core::error_key("community.unavailable"));
    if (now() - lastPing_ >= s_.timings.ping) {
      lastPing_ = now();
      if (!s_.socket.websocket->send_text(kLinkPingFrame)) {
        fail(core::error_key("bind.closed"));
        return End::Failed;
      }
    }
    auto frame = s_.socket.websocket->read();
    switch (frame.kind) {
      case capes::FrameKind::Text:
        return handle(frame.text);
      case capes::FrameKind::Skipped:
      case capes::FrameKind::TimedOut:
        return End::None;
      case capes::FrameKind::Closed:
      case capes::FrameKind::Failed:
        settle(core::error_key("bind.closed"));
        return End::Failed;
    }
    return End::None;
  }

  End take_request() {
    auto taken = s_.channel->try_take();
    if (taken.closed) return End::Normal;
    if (!taken.request) return End::None;
    // Its caller gave up: sending it now could link the accounts behind the player's back.
    if (!taken.request->reply->take()) return End::None;
    const std::string id = link_request_id(++counter_);
    // Stored before sending so that a failed send can be answered through fail. sentAt is set
    // again afterwards, which keeps the sending time out of the service's time to answer.
    pending_ = Pending{std::move(taken.request->reply), id, now()};
    if (!s_.socket.websocket->send_text(link_request_frame(std::move(taken.request->message), id))) {
      fail(core::error_key("bind.closed"));
      return End::Failed;
    }
    pending_->sentAt = now();
    return End::None;
  }

  // The pending request gets this answer; nothing happens without one.
  void answer(LinkAnswer value) {
    // A promise accepts one value only, so the request is forgotten right after it. Clearing held_
    // keeps an old result away from the next request.
    if (pending_) pending_->reply->promise.set_value(std::move(value));
    pending_.reset();
    held_.reset();
  }

  void fail(core::CommandError error) { answer(std::unexpected(std::move(error))); }

  // A held link result outweighs the error: the service did link the accounts.
  void settle(core::CommandError error) {
    if (pending_ && held_) {
      answer(std::move(*held_));
      return;
    }
    if (pending_) {
      fail(std::move(error));
      return;
    }
    held_.reset();
  }

  End handle(const std::string& text) {
    LinkMessage message = read_link_message(text);
    // A late answer does not match: if launcher-link-1 timed out and launcher-link-2 is pending, a
    // preview for the first is dropped.
    const bool matching = pending_ && message.requestId && *message.requestId == pending_->requestId;
    switch (message.kind) {
      case LinkMessageKind::Ignored:
        return End::None;
      case LinkMessageKind::Preview:
        if (matching) answer(std::move(message.object));
        return End::None;
      case LinkMessageKind::LinkResult:
        // The caller is not answered yet; it hears of the success once the connection has been
        // turned into a session, or through settle.
        if (matching) held_ = std::move(message.object);
        return End::None;
      case LinkMessageKind::Error:
        // An error without any id is taken to concern the pending request. One with a foreign or
        // non-text id is ignored.
        if (matching || !message.hasRequestId) settle(link_error(message.object));
        return End::None;
      case LinkMessageKind::Authenticated:
        return authenticated(std::move(message.object));
    }
    return End::None;
  }

  End authenticated(json message) {
    // The service may authenticate before a link result was held; the caller then gets {"linked":
    // true}.
    json result = held_ ? std::move(*held_) : json{{"linked", true}};
    s_.socket.message = std::move(message);
    auto session = capes::start_online_session(s_.core->online->services(), s_.identity.uuid, std::move(s_.socket));
    if (session) capes::install_online_session(*s_.core->online, std::move(*session));
    // A failed build still reports the link: the service made it.
    answer(std::move(result));
    return End::TakenOver;
  }

  void finish(End end) {
    // Answers a request still pending at the end, for example after a cancel; without one it does
    // nothing.
    fail(core::error_key("bind.closed"));
    // Only a normal end says goodbye; after a failure the socket is unusable.
    if (end == End::Normal) s_.socket.websocket->close();
    // Cleared before the channel closes, so link_request turns new requests away while the queued
    // ones are being dropped.
    s_.running->store(false);
    s_.channel->close();
    if (end != End::TakenOver && s_.socket.websocket) s_.socket.websocket.reset();
  }

  LinkWorkerStart s_;
  capes::SteadyTime lastPing_{};
  std::uint32_t counter_ = 0;
  std::optional<Pending> pending_;
  std::optional<json> held_;
};

}  // namespace

void link_worker(LinkWorkerStart start) { Worker(std::move(start)).run(); }

}  // namespace tesk::community
