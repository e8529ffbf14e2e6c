#pragma once
// The accounts page's commands: add_offline_account, switch_account and
// remove_account (sync, answering the accounts view), and pick_skin (async).

#include "core/dispatcher.h"

namespace tesk::accounts {

void register_account_commands(core::Dispatcher& dispatcher);

}  // namespace tesk::accounts
