#pragma once
// The thread of a link flow: it owns the connection whose handshake ended
// "unlinked", carries one request at a time to the service, keeps the
// connection alive and, once the service authenticates the player, makes the
// connection the launcher's online session.

#include <memory>

#include "capes/online.h"
#include "community/bind/link_timings.h"
#include "community/link_session.h"

namespace tesk::core {
struct Core;
}

namespace tesk::community {

struct LinkWorkerStart {
  capes::ConnectedSocket socket;
  capes::OnlineIdentity identity;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<LinkChannel> channel;
  RunningFlag running;
  LinkTimings timings;
};

// Runs until the flow ends; clears the running flag and closes the channel on its way out.
void link_worker(LinkWorkerStart start);

}  // namespace tesk::community
