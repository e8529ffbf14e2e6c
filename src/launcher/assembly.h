#pragma once
// The assembly of the back end: Core built from the stored settings and
// accounts, and the table of every command the page can call. The launcher's
// shell and the test carrier both start from here.

#include <memory>

#include "core/core.h"
#include "core/dispatcher.h"

namespace tesk::launcher {

// Loads "Config.json" and "Account.json" and builds Core; never fails, never
// waits on the keyring, starts no thread and writes nothing. The accounts'
// sealed tokens are read afterwards (start_opening_account_tokens).
[[nodiscard]] std::shared_ptr<core::Core> load_core();

// Registers the commands of every subsystem that is built.
void register_commands(core::Dispatcher& dispatcher);

}  // namespace tesk::launcher
