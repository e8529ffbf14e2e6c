/*
 * Answers the page's requests to change the settings, probe the memory and open a link. The
 * settings writers end in store_config, which replies with the whole record, while the channel
 * setters reply with the channel alone. The busy lock is taken before the settings lock, and the
 * settings stay locked from reading the old record to storing the new one, so two writers cannot
 * lose each other's change.
 */
#include "launcher/core_commands.h"

#include "core/app_handle.h"
#include "core/config_json.h"
#include "core/core.h"
#include "core/memory_advice.h"
#include "core/try.h"
#include "game/repair/repair_state.h"
#include "launcher/boot.h"
#include "launcher/session_services.h"
#include "platform/memory.h"

namespace tesk::launcher {
namespace {

using core::CommandContext;
using core::Config;
using core::Outcome;
using json = nlohmann::ordered_json;

// Parses the text of serialize_config, as boot does, so a reply has the same shape as the config
// in the start-up snapshot.
json config_json(const Config& config) { return json::parse(core::serialize_config(config)); }

// Writes the record and puts it in memory only when the write succeeded, so
// memory and file never disagree.
Outcome store_config(core::Guarded<Config>::Lock& settings, const Config& record) {
  if (auto saved = core::save_config_file(record); !saved)
    return std::unexpected(core::error_io("config.saveFailed", saved.error()));
  *settings = record;
  return config_json(record);
}

// The "channel" argument, which must be exactly "beta" or "stable".
std::expected<std::string, core::Rejection> channel_argument(const core::Args& args) {
  std::string channel = TESK_TRY(args.text("channel"));
  if (channel != "beta" && channel != "stable") return std::unexpected(core::error_key("config.saveFailed"));
  return channel;
}

// Stores a copy of the settings with one channel changed; not normalised again,
// the value is already one of the two.
Outcome store_channel(core::Guarded<Config>::Lock& settings, std::string Config::*field, const std::string& channel) {
  Config record = *settings;
  record.*field = channel;
  return store_config(settings, record);
}

// Takes the folder and channels from memory, whatever the page sent, so a page with an old copy
// cannot undo a change made by their own commands.
Outcome save_config(CommandContext& context, const core::Args& args) {
  const auto value = TESK_TRY(args.value("config"));
  auto record = core::config_from_json(value);
  if (!record) return std::unexpected(args.invalid("config", record.error()));

  auto settings = context.core->config.lock();
  // The game folder and the channels have commands of their own.
  record->gameRoot = settings->gameRoot;
  record->gameChannel = settings->gameChannel;
  record->launcherChannel = settings->launcherChannel;
  return store_config(settings, core::normalize_config(std::move(*record)));
}

// Starts from the defaults and carries over the language, the game folder and both channels, so a
// reset does not switch the folder or a channel.
Outcome reset_settings(CommandContext& context, const core::Args&) {
  auto settings = context.core->config.lock();
  Config record = core::default_config();
  record.language = settings->language;
  record.gameRoot = settings->gameRoot;
  record.gameChannel = settings->gameChannel;
  record.launcherChannel = settings->launcherChannel;
  return store_config(settings, record);
}

Outcome set_game_channel(CommandContext& context, const core::Args& args) {
  const std::string channel = TESK_TRY(channel_argument(args));

  auto& core = *context.core;
  // Held to the end of the command, so no job can set its flag between this test and the clearing
  // of the results.
  auto busy = core.busy.lock();
  if (busy->launching || busy->running || busy->repairing || busy->moving || busy->updating)
    return std::unexpected(core::error_key("repair.failure.busy"));
  {
    auto settings = core.config.lock();
    // A failed write returns here, before the repair state is cleared, so the old channel keeps
    // its results.
    if (auto stored = store_channel(settings, &Config::gameChannel, channel); !stored) return stored;
  }
  // Results of another channel must not feed a repair: it needs a new check.
  core.repair->with([](game::RepairState& repair) {
    repair.report.reset();
    repair.check_failure.reset();
    repair.result.reset();
  });
  return json(channel);
}

Outcome set_launcher_channel(CommandContext& context, const core::Args& args) {
  const std::string channel = TESK_TRY(channel_argument(args));

  auto& core = *context.core;
  auto busy = core.busy.lock();
  // A running game does not block this change, as it does for the game channel, but a sign-in
  // does.
  if (busy->launching || busy->repairing || busy->moving || busy->signingIn || busy->updating)
    return std::unexpected(core::error_key("repair.failure.busy"));
  auto settings = core.config.lock();
  if (auto stored = store_channel(settings, &Config::launcherChannel, channel); !stored) return stored;
  // Reached only once the channel is stored; a failed write leaves the pending update alone.
  forget_pending_update(core);
  return json(channel);
}

Outcome machine(CommandContext&, const core::Args&) {
  const auto total = platform::total_physical_memory();
  json reply = json::object();
  // An unreadable size and zero both count as unknown: totalMemory is null and the recommendation
  // is made without a size.
  const bool known = total && *total > 0;
  reply["totalMemory"] = known ? json(*total) : json(nullptr);
  reply["recommendedGb"] = recommended_memory_gb(known ? total : std::nullopt);
  return reply;
}

Outcome open_url(CommandContext& context, const core::Args& args) {
  const std::string url = TESK_TRY(args.text("url"));
  if (url.size() < 8 || !url.starts_with("https://")) return std::unexpected(core::error_key("open.failed"));
  if (auto opened = context.app.open_url(url); !opened)
    return std::unexpected(core::error_open("open.failed", opened.error()));
  return json(nullptr);
}

}  // namespace

std::int64_t recommended_memory_gb(std::optional<std::uint64_t> total_bytes) {
  return core::recommended_game_memory_gb(total_bytes);
}

void register_core_commands(core::Dispatcher& dispatcher) {
  dispatcher.add_sync("boot", &boot);
  dispatcher.add_sync("save_config", &save_config);
  dispatcher.add_sync("reset_settings", &reset_settings);
  dispatcher.add_sync("set_game_channel", &set_game_channel);
  dispatcher.add_sync("set_launcher_channel", &set_launcher_channel);
  dispatcher.add_sync("machine", &machine);
  dispatcher.add_sync("open_url", &open_url);
}

}  // namespace tesk::launcher
