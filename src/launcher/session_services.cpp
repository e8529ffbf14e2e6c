#include "launcher/session_services.h"

#include "accounts/token_opening.h"
#include "core/core.h"
#include "game/launch/launch_log.h"

namespace tesk::launcher {

accounts::SessionServices launcher_session_services() {
  auto services = accounts::default_session_services();
  services.log = [](core::AppHandle& app, core::Core& core, accounts::SessionLogClass cls, std::string_view line) {
    game::append_launch_log(app, *core.launch,
                            cls == accounts::SessionLogClass::Warn ? game::LogClass::Warn : game::LogClass::Info, line);
  };
  return services;
}

void start_opening_account_tokens(core::AppHandle& app, std::shared_ptr<core::Core> core) {
  accounts::start_opening_account_tokens(
      app, std::move(core), std::make_shared<const accounts::SessionServices>(launcher_session_services()));
}

}  // namespace tesk::launcher
