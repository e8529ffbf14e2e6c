// Every command the page can call, registered by the subsystem that does its work.

#include <memory>

#include "accounts/account_commands.h"
#include "accounts/microsoft_login.h"
#include "capes/cape_commands.h"
#include "capes/online.h"
#include "community/bind/link_commands.h"
#include "community/community_commands.h"
#include "community/configs/config_commands.h"
#include "community/profiles/profile_commands.h"
#include "community/site/site_commands.h"
#include "content/content_commands.h"
#include "content/packs/pack_commands.h"
#include "content/skins/skin_commands.h"
#include "core/core.h"
#include "game/beta/beta_endpoints.h"
#include "game/files/check_command.h"
#include "game/folder/directory.h"
#include "game/folder/directory_change.h"
#include "game/launch/launch_command.h"
#include "game/monitor/monitor_commands.h"
#include "game/repair/repair.h"
#include "launcher/assembly.h"
#include "launcher/core_commands.h"
#include "launcher/session_services.h"
#include "update/diagnostics_commands.h"
#include "update/update_commands.h"

namespace tesk::launcher {

// Builds the services a subsystem needs and hands them to its register function. Fields are filled
// in before the hand-over, and some services are copied from earlier ones, so the order of the
// lines matters.
void register_commands(core::Dispatcher& dispatcher) {
  register_core_commands(dispatcher);
  // One const object shared by the account, check, launch, cape and community commands, so they
  // use the same endpoints, log and account_changed hook.
  const auto sessions = std::make_shared<const accounts::SessionServices>(launcher_session_services());
  accounts::register_account_commands(dispatcher, sessions);
  accounts::register_session_commands(dispatcher, sessions);
  accounts::register_login_commands(dispatcher, sessions);
  // The beta service, on this machine when a test points it there.
  const auto beta = game::beta_endpoints_from_env();
  auto jobs = std::make_shared<game::GameJobServices>();
  jobs->sessions = sessions;
  jobs->endpoints.beta = beta;
  game::register_check_commands(dispatcher, jobs);
  auto repairs = std::make_shared<game::RepairServices>();
  // Copies the job services by value, so sessions and the beta endpoints must be set on jobs
  // above; a later change to jobs would not reach repairs.
  repairs->job = *jobs;
  game::register_repair_commands(dispatcher, std::move(repairs));
  auto launches = std::make_shared<game::LaunchServices>();
  launches->sessions = sessions;
  launches->endpoints.beta = beta;
  // The online sessions live in Core, so the callback takes them from the Core it is given and
  // captures nothing.
  launches->close_online_session = [](core::Core& core) { capes::close_online_session(*core.online); };
  launches->cancel_link = community::cancel_link;
  game::register_launch_commands(dispatcher, std::move(launches));
  game::register_monitor_commands(dispatcher);
  game::register_directory_commands(dispatcher);
  auto content = std::make_shared<content::ContentServices>();
  // Works out the folder on each call rather than once here, so a folder changed while the
  // launcher runs is picked up by the next call.
  content->game_root = [](core::Core& core) { return game::game_root(core.config); };
  content::servers::register_server_commands(dispatcher, content);
  content::shots::register_shot_commands(dispatcher, content);
  content::register_backdrop_commands(dispatcher, content);
  auto updates = update::default_update_services(sessions);
  // Set while the services are still a plain value; the next line moves them into a shared object
  // that is const from then on.
  updates.beta = beta;
  update::register_update_commands(dispatcher, std::make_shared<const update::UpdateServices>(std::move(updates)));
  update::register_diagnostics_commands(dispatcher);
  content::packs::register_pack_commands(dispatcher, [](core::Core& core) { return game::game_root(core.config); });
  auto capes = std::make_shared<capes::CapeServices>();
  capes->sessions = sessions;
  capes::register_cape_commands(dispatcher, std::move(capes));
  // The community: status, activity, online count, announcements, home scene.
  auto community = std::make_shared<community::CommunityServices>();
  community->sessions = sessions;
  community::register_community_commands(dispatcher, community);
  // The account link: link codes and the site window.
  auto links = std::make_shared<community::LinkServices>();
  // This community member belongs to the link services and is separate from the shared object
  // above, so it needs the sessions set again.
  links->community.sessions = sessions;
  community::register_link_commands(dispatcher, links);
  auto sites = std::make_shared<community::SiteServices>();
  // Takes a copy of the link services, so their sessions have to be in place first.
  sites->link = *links;
  community::register_site_commands(dispatcher, sites);
  // The skin library.
  auto skins = std::make_shared<content::skins::SkinServices>();
  skins->endpoints = sessions->endpoints;
  content::skins::register_skin_commands(dispatcher, std::move(skins));
  // The game client's profiles and the configurations installed as profiles.
  auto profiles = std::make_shared<community::ProfileServices>();
  profiles->game_root = [](core::Core& core) { return game::game_root(core.config); };
  community::register_profile_commands(dispatcher, profiles);
  // Gets the same two objects as the community and profile commands, so both sides share the
  // sessions and look up the game folder the same way.
  community::register_config_commands(dispatcher, community, profiles);
}

}  // namespace tesk::launcher
