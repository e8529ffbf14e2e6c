#pragma once
// The page's link-code commands: bind_begin, bind_code_preview and
// bind_code_confirm (asynchronous), bind_cancel (synchronous).

#include <memory>

#include "community/bind/link_flow.h"
#include "core/dispatcher.h"

namespace tesk::community {

void register_link_commands(core::Dispatcher& dispatcher, std::shared_ptr<const LinkServices> services);

}  // namespace tesk::community
