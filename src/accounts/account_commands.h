#pragma once
// The accounts page's commands: add_offline_account, switch_account and
// remove_account (sync, answering the accounts view), and pick_skin (async).

#include <memory>

#include "accounts/session.h"
#include "core/dispatcher.h"

namespace tesk::accounts {

// switch_account renews a Microsoft account in the background with these
// services; every change of the current account calls their account_changed.
void register_account_commands(core::Dispatcher& dispatcher, std::shared_ptr<const SessionServices> sessions);

}  // namespace tesk::accounts
