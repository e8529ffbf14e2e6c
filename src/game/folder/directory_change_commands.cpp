/*
 * Holds the page commands for choosing, planning, starting and cancelling a change of the game
 * folder and for opening it, and registers them on the dispatcher. Planning and applying run the
 * same directory_problem check against the configured root, so a change is judged afresh when it
 * starts, whatever an earlier plan said. Applying claims the moving flag and hands the work to a
 * detached thread, whose outcome reaches the page only as an event. Cancelling sets a flag that
 * the thread polls.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_handle.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/try.h"
#include "game/folder/directory.h"
#include "game/folder/directory_change.h"
#include "game/folder/directory_change_job.h"
#include "game/folder/directory_change_problem.h"
#include "game/spawn_thread.h"
#include "platform/file_dialogs.h"
#include "platform/path_rules.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The subfolder proposed when the chosen folder holds other things.
constexpr std::string_view kProposedSubfolder = "TeskClient";

// The text form, or {"<mode>": null}.
std::optional<ApplyMode> parse_apply_mode(const nlohmann::json& value) {
  std::string word;
  if (value.is_string()) {
    word = value.get<std::string>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    word = value.begin().key();
  } else {
    return std::nullopt;
  }
  // The match is exact, case included: "useexisting" gives nullopt, which apply_directory turns
  // into an invalid-argument error.
  if (word == "move") return ApplyMode::Move;
  if (word == "useExisting") return ApplyMode::UseExisting;
  if (word == "redownload") return ApplyMode::Redownload;
  return std::nullopt;
}

// Sets moving unless another job works on the game files. A sign-in does not block.
core::Result<void> busy_guard_directory(core::BusyFlags& flags) {
  // Test and set both happen while the caller holds the lock, so two starts at the same moment
  // cannot both pass. The flag then stays set until change_game_folder clears it.
  if (flags.launching || flags.running || flags.repairing || flags.moving || flags.updating)
    return std::unexpected(core::error_key("directory.busy"));
  flags.moving = true;
  return {};
}

// Runs on the pool: the dialog waits for the player and takes no lock.
core::Outcome pick_directory(core::CommandContext& context, const core::Args&) {
  platform::FileDialogs* dialogs = context.app.file_dialogs();
  // Null tells the page that no folder was chosen: here because there is no dialog to show, below
  // because the dialog returned none.
  if (dialogs == nullptr) return ordered_json(nullptr);
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogRequest::Kind::Folder;
  const auto chosen = dialogs->ask(request);
  if (!chosen) return ordered_json(nullptr);
  if (!chosen->is_absolute()) return std::unexpected(core::error_key("directory.failed"));
  const fs::path folder = normalize_path(*chosen);
  // A bare root such as "/" has no relative path. It is never offered itself and goes straight to
  // the proposal, /TeskClient.
  if (folder.has_relative_path()) {
    // An installed game or an empty folder is returned as chosen. Otherwise the subfolder is
    // proposed: /home/a/Downloads with files in it becomes /home/a/Downloads/TeskClient.
    if (game_installed(folder)) return ordered_json(path_text(folder));
    const auto empty = folder_is_empty(folder);
    if (!empty) return std::unexpected(core::error_io("io", empty.error()));
    if (*empty) return ordered_json(path_text(folder));
  }
  return ordered_json(path_text(folder / kProposedSubfolder));
}

core::Outcome plan_directory(core::CommandContext& context, const core::Args& args) {
  auto asked = TESK_TRY(args.optional_text("target"));
  const fs::path current = game_root(context.core->config);
  const fs::path target = asked ? fs::path(*asked) : default_game_root();
  const auto problem = directory_problem(current, target, launcher_folders());
  // Two layers: the outer error is a failed file system query and fails the command, while the
  // inner optional is a finding and goes into the plan as a word.
  if (!problem) return std::unexpected(core::error_io("io", problem.error()));
  // A folder that cannot be listed is shown as not empty, so an unreadable current folder does not
  // fail the plan.
  const auto empty = [](const fs::path& folder) { return folder_is_empty(folder).value_or(false); };
  ordered_json plan;
  plan["current"] = path_text(current);
  plan["target"] = asked ? *asked : path_text(target);
  plan["problem"] = *problem ? ordered_json(folder_problem_word(**problem)) : ordered_json(nullptr);
  plan["targetHasGame"] = game_installed(target);
  plan["targetEmpty"] = empty(target);
  plan["sourceEmpty"] = empty(current);
  return plan;
}

core::Outcome apply_directory(core::CommandContext& context, const core::Args& args,
                              const std::shared_ptr<const DirectoryServices>& services) {
  const auto mode_value = TESK_TRY(args.value("mode"));
  const auto mode = parse_apply_mode(mode_value);
  if (!mode) return std::unexpected(args.invalid("mode", "expected one of `move`, `useExisting`, `redownload`"));
  const auto target_text = TESK_TRY(args.text("target"));

  // This and the other refusals come before the moving flag is claimed, so none of them has to
  // clear it again.
  if (core::env_path("TESK_GAME_ROOT")) return std::unexpected(core::error_key("directory.overridden"));
  // The setting keeps absolute folders only; a relative target would move the
  // game somewhere the launcher then never looks.
  if (!platform::is_absolute_folder_text(target_text))
    return std::unexpected(core::error_text("directory.invalid", "NotAbsolute"));
  core::Core& core = *context.core;
  const fs::path current = game_root(core.config);
  const fs::path target(target_text);
  const auto problem = directory_problem(current, target, launcher_folders());
  if (!problem) return std::unexpected(core::error_io("io", problem.error()));
  if (*problem) return std::unexpected(core::error_text("directory.invalid", folder_problem_name(**problem)));
  {
    // The lock ends with this block and is not held while the thread starts; from here the moving
    // flag alone keeps other jobs out.
    auto busy = core.busy.lock();
    TESK_TRY(busy_guard_directory(*busy));
  }
  // Cleared after the claim and before the thread exists. A cancel left from an earlier run would
  // otherwise stop this one, and clearing it later could lose a cancel meant for this run.
  core.directoryCancel->store(false);
  // The thread owns its references; it ends after its one final event.
  spawn_thread([&app = context.app, core_ptr = context.core, services, mode = *mode, current, target] {
    // The core and the services are kept alive by the captured shared pointers; app is a plain
    // reference and must outlive the thread.
    change_game_folder(core_ptr, app, mode, current, target, *services);
  }).detach();
  // Null only says that the change has started.
  return ordered_json(nullptr);
}

core::Outcome cancel_directory(core::CommandContext& context, const core::Args&) {
  // The thread notices this at its next check; once the switching stage has begun, nothing checks
  // it any more. With no change running it has no effect, as the next start clears it.
  context.core->directoryCancel->store(true);
  return ordered_json(nullptr);
}

core::Outcome open_game_dir(core::CommandContext& context, const core::Args&) {
  const fs::path root = game_root(context.core->config);
  std::error_code error;
  // A root that does not exist yet is created so there is something to open; an existing one is no
  // error.
  fs::create_directories(root, error);
  if (error) return std::unexpected(core::error_io("io", error));
  const fs::path absolute = fs::absolute(root, error);
  if (error) return std::unexpected(core::error_io("io", error));
  if (auto opened = context.app.open_url(core::file_uri(path_text(absolute))); !opened)
    return std::unexpected(core::error_open("open.failed", opened.error()));
  return ordered_json(nullptr);
}

}  // namespace

void register_directory_commands(core::Dispatcher& dispatcher, DirectoryServices services) {
  // Shared between the handler and each change thread, so a running thread does not depend on the
  // handler staying registered.
  auto shared = std::make_shared<const DirectoryServices>(std::move(services));
  dispatcher.add_async("pick_directory", pick_directory);
  dispatcher.add_sync("plan_directory", plan_directory);
  dispatcher.add_sync("apply_directory", [shared](core::CommandContext& context, const core::Args& args) {
    return apply_directory(context, args, shared);
  });
  dispatcher.add_sync("cancel_directory", cancel_directory);
  dispatcher.add_sync("open_game_dir", open_game_dir);
}

}  // namespace tesk::game
