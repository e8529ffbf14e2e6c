#pragma once
// The stored tokens are read once the sealing key is settled, and settling may
// wait on the desktop's keyring (an unlock prompt, a service that is slow or
// never answers), so start-up hands it to a thread of its own: the window and
// the page never wait for it, and the accounts show verifying meanwhile.

#include <memory>

namespace tesk::core {
struct Core;
class AppHandle;
}  // namespace tesk::core

namespace tesk::accounts {

struct SessionServices;

// Settles the store's key on the calling thread (no lock held while it waits),
// reads the stored tokens, sends "accounts-changed", and starts the background
// refresh when the page asked for it meanwhile.
void open_account_tokens(core::AppHandle& app, const std::shared_ptr<core::Core>& core,
                         const std::shared_ptr<const SessionServices>& services);

// The same through the services' spawn: returns at once.
void start_opening_account_tokens(core::AppHandle& app, std::shared_ptr<core::Core> core,
                                  std::shared_ptr<const SessionServices> services);

}  // namespace tesk::accounts
