#include "update/update_services.h"

#include "core/game_window_hand_over.h"
#include "platform/executable_path.h"

namespace tesk::update {

UpdateServices default_update_services(std::shared_ptr<const accounts::SessionServices> sessions) {
  UpdateServices services;
  services.sessions = std::move(sessions);
  services.executable = [] { return platform::executable_path(); };
  // The shell's own way out (hosts without a launcher window have none).
  services.exit_app = [](core::AppHandle& app) {
    if (auto* hand_over = app.game_window_hand_over()) hand_over->exit_app();
  };
  return services;
}

}  // namespace tesk::update
