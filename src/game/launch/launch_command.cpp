/*
 * Starts and cancels a launch. The start command cleans the server address, then takes the
 * account, checks the busy flags and sets launching in one step under the busy lock. It then
 * prepares the log and the cancel flag and hands over to a detached thread, which runs the launch,
 * gives the flags back and reports a failure. Cancelling only sets an atomic flag shared with that
 * thread.
 */
#include "game/launch/launch_command.h"

#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "accounts/store.h"
#include "content/servers/servers.h"
#include "core/try.h"
#include "game/launch/launch_log.h"
#include "game/launch/launch_state.h"

namespace tesk::game {
namespace {

using core::CommandContext;
using core::Outcome;
using json = nlohmann::ordered_json;

// The first busy flag that keeps a launch from starting, in the order the page explains them.
core::Result<void> ensure_launch_free(const core::BusyFlags& flags) {
  if (flags.signingIn) return std::unexpected(core::error_key("launch.loginInProgress"));
  if (flags.launching || flags.running) return std::unexpected(core::error_key("launch.alreadyRunning"));
  if (flags.moving) return std::unexpected(core::error_key("launch.directoryChanging"));
  if (flags.repairing) return std::unexpected(core::error_key("launch.repairInProgress"));
  if (flags.updating) return std::unexpected(core::error_key("launch.updating"));
  return {};
}

void launch_thread(core::AppHandle& app, std::shared_ptr<core::Core> core, accounts::Account account,
                   std::string channel, std::optional<std::string> server, core::CancelFlag cancel,
                   std::shared_ptr<const LaunchServices> services) {
  // Either service may be unset. They run here and not in the command, so its reply does not wait
  // for them.
  if (services->close_online_session) services->close_online_session(*core);
  if (services->cancel_link) services->cancel_link(*core);

  auto outcome = run_launch(app, core, std::move(account), channel, server, cancel, *services);

  // Cleared before the failure is published: a page that answers "failed" with a new start is then
  // not refused because of this launch.
  core->busy.with([](core::BusyFlags& flags) { flags.launching = false; });
  // Only our own flag: a launch started right after this one keeps its flag.
  core->launch->with([&](LaunchState& state) {
    if (state.cancel && *state.cancel == cancel) state.cancel.reset();
  });
  if (outcome) return;
  const auto& error = outcome.error();
  append_launch_log(app, *core->launch, error.code == "launch.cancelled" ? LogClass::Info : LogClass::Error,
                    "ERROR " + command_error_text(error));
  publish_launch_event(app, *core->launch, FailedEvent{error});
}

Outcome start_launch(CommandContext& context, const core::Args& args,
                     const std::shared_ptr<const LaunchServices>& services) {
  auto given = TESK_TRY(args.optional_text("server"));
  std::optional<std::string> server;
  if (given) {
    auto cleaned = TESK_TRY(content::servers::check_server_address(*given));
    server = std::move(cleaned);
  }

  auto& core = *context.core;
  std::optional<accounts::Account> account;
  std::string channel;
  {
    // Held from reading the account until launching is set. Of two starts at once, the second
    // waits here, then finds the flag and gets "launch.alreadyRunning".
    auto busy = core.busy.lock();
    account = core.accounts->with(
        [](const accounts::AccountStore& store) { return accounts::clone_account(accounts::current_account(store)); });
    if (!account) return std::unexpected(core::error_key("launch.noAccount"));
    channel = core.config.with([](const core::Config& config) { return config.gameChannel; });
    TESK_TRY(ensure_launch_free(*busy));
    busy->launching = true;
  }

  const core::CancelFlag cancel = core::make_cancel_flag();
  // Only after the busy check: this empties the log ring, the secrets and the session, which a
  // refused start must leave to the launch that is still running.
  restart_launch_log(*core.launch);
  core.launch->with([&](LaunchState& state) { state.cancel = cancel; });

  // A detached thread outlives this call, so it holds core and services by shared pointer and the
  // other values as its own. Only app goes by reference and must outlive the launch.
  std::thread(launch_thread, std::ref(context.app), context.core, std::move(*account), std::move(channel),
              std::move(server), cancel, services)
      .detach();
  return json(nullptr);
}

Outcome cancel_launch(CommandContext& context, const core::Args&) {
  context.core->launch->with([](LaunchState& state) {
    // With no launch under way there is no flag to set, and the answer is still null.
    if (state.cancel) (*state.cancel)->store(true);
  });
  return json(nullptr);
}

}  // namespace

std::string command_error_text(const core::CommandError& error) {
  return error.detail ? error.code + ": " + *error.detail : error.code;
}

void register_launch_commands(core::Dispatcher& dispatcher, std::shared_ptr<const LaunchServices> services) {
  dispatcher.add_sync("start_launch", [services](CommandContext& context, const core::Args& args) {
    return start_launch(context, args, services);
  });
  dispatcher.add_sync("cancel_launch", cancel_launch);
}

}  // namespace tesk::game
