// Core is built here, where the type of every part is complete.

#include "accounts/store.h"
#include "capes/capes_state.h"
#include "capes/online.h"
#include "community/link_session.h"
#include "core/core.h"
#include "game/launch/launch_state.h"
#include "game/repair/repair_state.h"
#include "launcher/assembly.h"
#include "update/update_state.h"

namespace tesk::core {

Core::Core(Config loaded_config, accounts::AccountStore loaded_accounts)
    : config(LockRank::Settings, std::move(loaded_config)),
      accounts(std::make_unique<Guarded<accounts::AccountStore>>(LockRank::Accounts, std::move(loaded_accounts))),
      launch(std::make_unique<Guarded<game::LaunchState>>(LockRank::Launch)),
      repair(std::make_unique<Guarded<game::RepairState>>(LockRank::Repair)),
      update(std::make_unique<Guarded<update::UpdateState>>(LockRank::Update)),
      capesCache(std::make_unique<Guarded<capes::CapesCache>>(LockRank::Capes)),
      online(std::make_unique<capes::OnlineSessions>()) {}

Core::~Core() = default;

}  // namespace tesk::core

namespace tesk::launcher {

std::shared_ptr<core::Core> load_core() {
  // The settings first, then the accounts, as the page expects them in boot.
  // The accounts' tokens wait for their key, which is looked for later
  // (start_opening_account_tokens): the keyring may take any time to answer.
  auto config = core::load_config();
  auto accounts = accounts::read_accounts(accounts::default_token_protection());
  return std::make_shared<core::Core>(std::move(config), std::move(accounts));
}

}  // namespace tesk::launcher
