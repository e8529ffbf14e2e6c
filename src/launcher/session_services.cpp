/*
 * Fills the account session services with the launcher's own hooks: session log lines go to the
 * launch log, and a changed account drops the pending update. Command registration and the opening
 * of stored tokens each build their services here.
 */
#include "launcher/session_services.h"

#include "accounts/token_opening.h"
#include "core/core.h"
#include "game/launch/launch_log.h"
#include "update/update_state.h"

namespace tesk::launcher {

void forget_pending_update(core::Core& core) {
  core.update->with([](update::UpdateState& state) { update::forget_pending_update(state); });
}

accounts::SessionServices launcher_session_services() {
  auto services = accounts::default_session_services();
  // Warn stays Warn; any other class is logged as Info.
  services.log = [](core::AppHandle& app, core::Core& core, accounts::SessionLogClass cls, std::string_view line) {
    game::append_launch_log(app, *core.launch,
                            cls == accounts::SessionLogClass::Warn ? game::LogClass::Warn : game::LogClass::Info, line);
  };
  services.account_changed = forget_pending_update;
  return services;
}

void start_opening_account_tokens(core::AppHandle& app, std::shared_ptr<core::Core> core) {
  accounts::start_opening_account_tokens(
      app, std::move(core), std::make_shared<const accounts::SessionServices>(launcher_session_services()));
}

}  // namespace tesk::launcher
