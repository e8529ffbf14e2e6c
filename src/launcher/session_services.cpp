#include "launcher/session_services.h"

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

}  // namespace tesk::launcher
