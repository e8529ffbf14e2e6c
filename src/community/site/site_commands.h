#pragma once
// The page's site-window commands: bind_site and unlink_site (asynchronous),
// bind_site_cancel (synchronous).

#include <memory>

#include "community/bind/link_flow.h"
#include "community/site/site_bind.h"
#include "core/dispatcher.h"

namespace tesk::community {

struct SiteServices {
  LinkServices link;
  SiteTimings timings;
};

void register_site_commands(core::Dispatcher& dispatcher, std::shared_ptr<const SiteServices> services);

}  // namespace tesk::community
