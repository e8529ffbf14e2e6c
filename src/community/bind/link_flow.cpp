/*
 * Starts, ends and talks to the link flow recorded in core.linkSession. begin_link connects to the
 * online service and, depending on the handshake, installs a session, reports "unsupported" or
 * hands the socket to a worker thread. Preview and confirm both go through link_request, which
 * queues a message on the worker's channel and waits on a future for the answer. The slot's lock
 * covers only the short access to the record, not the connecting or the waiting.
 */
#include "community/bind/link_flow.h"

#include <optional>
#include <vector>

#include "community/access.h"
#include "community/bind/link_messages.h"
#include "community/bind/link_worker.h"
#include "core/core.h"
#include "core/try.h"

namespace tesk::community {
namespace {

using json = nlohmann::json;

const std::vector<std::string>& link_capabilities() {
  static const std::vector<std::string> names{std::string(capes::kCapeLibraryCapability),
                                              std::string(capes::kAccountLinkCapability)};
  return names;
}

// A worker that ended by itself leaves its record in the slot, so finding one is not enough: its
// running flag must still be set and its account must match.
bool runs_for(core::Core& core, const std::string& uuid) {
  return core.linkSession.with([&](const std::optional<std::shared_ptr<LinkSession>>& slot) {
    return slot && *slot && (*slot)->uuid == uuid && (*slot)->running->load();
  });
}

core::Result<std::string> start_worker(const std::shared_ptr<core::Core>& core, capes::ConnectedSocket socket,
                                       const capes::OnlineIdentity& identity, const LinkServices& services) {
  auto channel = std::make_shared<LinkChannel>();
  auto running = std::make_shared<std::atomic<bool>>(true);
  LinkWorkerStart start{std::move(socket), identity, core, channel, running, services.timings};
  // std::function needs a callable that can be copied, so the start values sit behind a shared
  // pointer. That also keeps the socket within reach here when no thread was started.
  auto body = std::make_shared<LinkWorkerStart>(std::move(start));
  const bool started = services.timings.start_thread([body] { link_worker(std::move(*body)); });
  if (!started) {
    if (body->socket.websocket) body->socket.websocket->close();
    return std::unexpected(core::error_text("community.unavailable", "cannot start the link worker"));
  }
  // The worker may already be running, or even have ended. Channel and flag are shared with it, so
  // the record shows its true state all the same.
  auto record = std::make_shared<LinkSession>(std::move(channel), identity.uuid, std::move(running));
  std::optional<std::shared_ptr<LinkSession>>
      replaced;  // dropped outside the lock: its worker finds its channel closed
  {
    auto slot = core->linkSession.lock();
    replaced.swap(*slot);
    *slot = std::move(record);
  }
  return std::string("unlinked");
}

}  // namespace

core::Result<std::string> begin_link(const std::shared_ptr<core::Core>& core, const LinkServices& services) {
  auto who = TESK_TRY(community_identity(*core, services.community));
  // A repeated begin for the same account keeps its worker and connection. Otherwise the old
  // record, of another account or an ended flow, is removed before connecting.
  if (runs_for(*core, who.identity.uuid)) return std::string("unlinked");
  cancel_link(*core);

  const auto& online = core->online->services();
  capes::OnlineIdentity identity = who.identity;
  auto connected = capes::connect_online_session(online, identity, link_capabilities());
  // Only a refused sign-in is tried again, and only once, with a renewed account. Without a
  // sessions service nothing is renewed and the caller gets "community.loginExpired".
  if (!connected && connected.error().kind == capes::SessionErrorKind::AuthFailed) {
    std::optional<accounts::Account> renewed;
    if (services.community.sessions)
      renewed = accounts::renew_current_account(*core, who.account, *services.community.sessions);
    auto renewed_identity = renewed ? capes::online_identity(*renewed) : std::nullopt;
    if (!renewed_identity) return std::unexpected(core::error_key("community.loginExpired"));
    identity = std::move(*renewed_identity);
    connected = capes::connect_online_session(online, identity, link_capabilities());
  }
  if (!connected) {
    // Reported as a state and not as an error, so the page can tell it from a failed connection.
    if (connected.error().kind == capes::SessionErrorKind::Refused) return std::string("unsupported");
    return std::unexpected(community_session_error(connected.error()));
  }
  // value() throws on anything but an object, hence the check before it. A missing type compares
  // unequal and leads to the worker.
  if (connected->message.is_object() && connected->message.value("type", json()) == "authenticated") {
    auto session = capes::start_online_session(online, identity.uuid, std::move(*connected));
    if (!session) return std::unexpected(community_session_error(session.error()));
    capes::install_online_session(*core->online, std::move(*session));
    return std::string("linked");
  }
  return start_worker(core, std::move(*connected), identity, services);
}

void cancel_link(core::Core& core) {
  std::optional<std::shared_ptr<LinkSession>> taken;
  // Swapped out so that the record is destroyed after the slot's lock is released. The worker sees
  // the cleared flag at the end of its current pass.
  core.linkSession.with([&](std::optional<std::shared_ptr<LinkSession>>& slot) { taken.swap(slot); });
  if (taken && *taken) (*taken)->running->store(false);
  // Dropping the record closes the worker's channel.
}

void set_bind_cancel(core::Core& core) {
  core.bindCancel.with([](std::optional<core::CancelFlag>& slot) {
    if (slot && *slot) (*slot)->store(true);
  });
}

core::Result<json> link_request(core::Core& core, json request, const LinkServices& services) {
  auto reply = std::make_shared<LinkReply>();
  auto answer = reply->promise.get_future();
  // Check and send share one hold of the slot's lock, so cancel_link cannot take the record
  // between them. A send on a closed channel also ends as "bind.closed".
  const bool queued = core.linkSession.with([&](std::optional<std::shared_ptr<LinkSession>>& slot) {
    if (!slot || !*slot || !(*slot)->running->load()) return false;
    return (*slot)->channel->send(LinkRequest{std::move(request), reply});
  });
  if (!queued) return std::unexpected(core::error_key("bind.closed"));
  // With the default timings this wait of 45 s is longer than the 40 s the worker allows a sent
  // request, which leaves room for the worker's own timeout answer to arrive first.
  if (answer.wait_for(services.timings.wait) != std::future_status::ready) {
    (void)reply->abandon();  // sent or not, this caller no longer waits
    return std::unexpected(core::error_key("community.unavailable"));
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {  // the worker ended with the request still queued
    return std::unexpected(core::error_key("community.unavailable"));
  }
}

core::Result<json> preview_link_code(core::Core& core, std::string_view code, const LinkServices& services) {
  // Cleaned before the slot is looked at, so a bad code gives "bind.linkCodeInvalid" even when no
  // flow runs.
  const auto cleaned = clean_link_code(code);
  if (!cleaned) return std::unexpected(core::error_key("bind.linkCodeInvalid"));
  return link_request(core, json{{"type", "link_code_preview"}, {"code", *cleaned}}, services);
}

core::Result<json> confirm_link_code(core::Core& core, const LinkServices& services) {
  return link_request(core, json{{"type", "link_code_confirm"}}, services);
}

}  // namespace tesk::community
