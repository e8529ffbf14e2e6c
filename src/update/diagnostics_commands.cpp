/*
 * Registers two commands that share the path of the last saved report. Exporting asks for a
 * target, builds the zip there and then remembers the path; revealing reads that path and asks the
 * file manager to show it. The path sits behind a mutex that is held only to copy or set it, not
 * during dialogs or disk work.
 */
#include "update/diagnostics_commands.h"

#include <memory>
#include <mutex>
#include <optional>

#include "core/app_handle.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/try.h"
#include "platform/file_dialogs.h"
#include "platform/file_manager.h"
#include "update/diagnostics_report.h"

namespace tesk::update {
namespace {

namespace fs = std::filesystem;
using core::CommandContext;
using core::Outcome;
using Json = nlohmann::ordered_json;

constexpr std::string_view kFailed = "diagnostics.failed";
constexpr std::string_view kGone = "diagnostics.gone";

// Where the last report of this process went; never written to disk.
struct LastReport {
  std::mutex mutex;
  std::optional<fs::path> path;
};

// The folder of the last report while it is there, else the home folder;
// never the working folder the launcher happened to start in.
fs::path start_folder(LastReport& last) {
  std::optional<fs::path> folder;
  {
    const std::scoped_lock lock(last.mutex);
    if (last.path) folder = last.path->parent_path();
  }
  std::error_code error;
  // The error_code form doesn't throw, so a folder that was removed or can't be examined simply
  // leads to the home folder.
  if (folder && fs::is_directory(*folder, error)) return *folder;
  return core::home_dir();
}

Outcome export_diagnostics(CommandContext& context, const core::Args& args, LastReport& last) {
  auto page = TESK_TRY(args.value("page"));
  platform::FileDialogs* dialogs = context.app.file_dialogs();
  if (dialogs == nullptr) return std::unexpected(core::error_text(kFailed, "this host shows no save dialog"));

  platform::FileDialogRequest request;
  request.kind = platform::FileDialogRequest::Kind::Save;
  request.file_name = "TeskLauncher-diagnostics-" + utc_stamp_text(std::chrono::system_clock::now()) + ".zip";
  request.filters = {{"ZIP", {"*.zip"}}};
  request.folder = start_folder(last);
  const auto chosen = dialogs->ask(request);
  // A dialog closed without a choice is no error: the command succeeds with null.
  if (!chosen) return Json();
  // Refuses a relative path such as "report.zip", which would depend on the working folder, and
  // one such as "/tmp/", which names no file.
  if (chosen->empty() || !chosen->is_absolute() || !chosen->has_filename())
    return std::unexpected(core::error_key(kFailed));

  if (auto built = build_diagnostics_zip(*context.core, context.app, page, *chosen); !built)
    return std::unexpected(core::error_string(kFailed, std::move(built.error())));
  {
    // Reached only after the zip was built, so a failed export leaves the earlier report as the
    // one to reveal.
    const std::scoped_lock lock(last.mutex);
    last.path = *chosen;
  }
  // JSON text has to be UTF-8 while a Linux path may hold any bytes. Only the answer is converted;
  // the remembered path keeps the exact bytes.
  return Json(core::utf8_lossy(chosen->string()));
}

Outcome reveal_diagnostics(CommandContext& context, LastReport& last) {
  std::optional<fs::path> path;
  {
    const std::scoped_lock lock(last.mutex);
    path = last.path;
  }
  std::error_code error;
  // The report may have been moved or deleted since it was saved, so the disk is checked on each
  // call.
  if (!path || !fs::is_regular_file(*path, error)) return std::unexpected(core::error_key(kGone));
  platform::FileManager* files = context.app.file_manager();
  if (!files) return std::unexpected(core::error_open(kGone, core::OpenError{"this host has no file manager"}));
  if (auto shown = files->reveal(*path); !shown)
    return std::unexpected(core::error_open(kGone, core::OpenError{std::move(shown.error())}));
  return Json();
}

}  // namespace

void register_diagnostics_commands(core::Dispatcher& dispatcher) {
  // Both handlers own this object together, so it lasts as long as either stays registered.
  auto last = std::make_shared<LastReport>();
  dispatcher.add_async("export_diagnostics", [last](CommandContext& context, const core::Args& args) {
    return export_diagnostics(context, args, *last);
  });
  // The file manager is asked over D-Bus: a round trip that must not hold the event loop.
  dispatcher.add_async("reveal_diagnostics", [last](CommandContext& context, const core::Args&) {
    return reveal_diagnostics(context, *last);
  });
}

}  // namespace tesk::update
