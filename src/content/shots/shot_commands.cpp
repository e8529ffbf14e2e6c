/*
 * Registers the page's screenshot commands: list, full picture, thumbnail, reveal, open folder and
 * delete. Commands that name a file first turn the page's handle into a canonical path through
 * resolve_shot_path, and act on that path only. Each handler captures the shared services, and the
 * thumbnail handler also shares one decode gate between its calls. Failures go back as error keys,
 * some with a detail text; actions without a result answer JSON null.
 */
#include <nlohmann/json.hpp>

#include <memory>
#include <string_view>
#include <system_error>

#include "content/content_commands.h"
#include "content/shots/pictures.h"
#include "content/shots/shots.h"
#include "content/shots/shots_json.h"
#include "content/shots/thumbnail.h"
#include "core/app_handle.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "core/text.h"
#include "core/try.h"
#include "platform/file_manager.h"

namespace tesk::content::shots {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using Services = std::shared_ptr<const ContentServices>;

constexpr std::string_view kOpenFailed = "open.failed";

// The text becomes a JSON string value and is not parsed; an error passes through unchanged.
core::Outcome text_or_error(core::Result<std::string> answer) {
  if (!answer) return std::unexpected(answer.error());
  return ordered_json(std::move(*answer));
}

// The canonical path of the "path" argument, or the rejection.
std::expected<fs::path, core::Rejection> requested_shot(core::CommandContext& context, const core::Args& args,
                                                        const Services& services) {
  const auto path = TESK_TRY(args.text("path"));
  // The game root is asked for on each call and not kept from registration, so the check uses the
  // root the services give at that moment.
  auto canonical = TESK_TRY(resolve_shot_path(services->game_root(*context.core), path));
  return canonical;
}

// The file was found, so a desktop that cannot show it is "open.failed", never "gone".
core::Result<void> shell_answer(std::expected<void, std::string> done) {
  if (!done) return std::unexpected(core::error_string(kOpenFailed, std::move(done.error())));
  return {};
}

// May be null on a host without a file manager, so both callers test it before use.
platform::FileManager* file_manager(core::CommandContext& context) { return context.app.file_manager(); }

core::Outcome shot_reveal(core::CommandContext& context, const core::Args& args, const Services& services) {
  // Resolving comes before the file manager test, so a missing file is reported as gone even on a
  // host that has no file manager.
  const auto canonical = TESK_TRY(requested_shot(context, args, services));
  platform::FileManager* files = file_manager(context);
  if (files == nullptr) return std::unexpected(core::error_text(kOpenFailed, "this host has no file manager"));
  TESK_TRY(shell_answer(files->reveal(canonical)));
  return ordered_json(nullptr);
}

core::Outcome shot_folder(core::CommandContext& context, const Services& services) {
  // The first folder is the "tesk" one; the order is set by screenshot_folders.
  const fs::path folder = screenshot_folders(services->game_root(*context.core))[0];
  std::error_code error;
  // The folder may not exist before the first screenshot. One that is already there is no error.
  fs::create_directories(folder, error);
  if (error) return std::unexpected(core::error_io("io", error));
  // A file URI needs an absolute path, and the game root may be relative.
  const fs::path absolute = fs::absolute(folder, error);
  if (error) return std::unexpected(core::error_io("io", error));
  if (auto opened = context.app.open_url(core::file_uri(absolute.native())); !opened)
    return std::unexpected(core::error_open(kOpenFailed, opened.error()));
  return ordered_json(nullptr);
}

// To the trash, never deleted outright; the file must be gone afterwards.
core::Outcome shot_delete(core::CommandContext& context, const core::Args& args, const Services& services) {
  const auto canonical = TESK_TRY(requested_shot(context, args, services));
  platform::FileManager* files = file_manager(context);
  // A missing file manager and a refused trash request give the same answer; there is no fallback
  // to deleting the file directly.
  if (files == nullptr || !files->trash(canonical)) return std::unexpected(core::error_key("shot.deleteFailed"));
  std::error_code error;
  // The type is tested and not the error code, because a missing file may set the code too. Any
  // other status failure yields a different type and so counts as not deleted. The status is that
  // of the path itself, with no link followed.
  if (fs::symlink_status(canonical, error).type() != fs::file_type::not_found)
    return std::unexpected(core::error_key("shot.deleteFailed"));
  return ordered_json(nullptr);
}

}  // namespace

// The handlers copy the shared pointer, which keeps the services alive for as long as the handlers
// exist.
void register_shot_commands(core::Dispatcher& dispatcher, Services services) {
  dispatcher.add_sync("shot_list", [services](core::CommandContext& context, const core::Args&) -> core::Outcome {
    return shot_list_json(list_screenshots(services->game_root(*context.core)));
  });
  // Reads and encodes a whole picture, up to kMaxWholePicture, so it is registered as async.
  dispatcher.add_async("shot_full", [services](core::CommandContext& context, const core::Args& args) -> core::Outcome {
    const auto canonical = TESK_TRY(requested_shot(context, args, services));
    return text_or_error(read_picture_data_url(canonical));
  });
  // On the pool: the file manager answers over D-Bus, which the event loop must not wait for.
  dispatcher.add_async("shot_reveal", [services](core::CommandContext& context, const core::Args& args) {
    return shot_reveal(context, args, services);
  });
  dispatcher.add_sync("shot_folder", [services](core::CommandContext& context, const core::Args&) {
    return shot_folder(context, services);
  });
  dispatcher.add_async("shot_delete", [services](core::CommandContext& context, const core::Args& args) {
    return shot_delete(context, args, services);
  });
  // Made once, outside the handler: a gate created per call would limit nothing. The handler's
  // copy of the pointer keeps it alive.
  auto decodes = std::make_shared<DecodeGate>(kParallelThumbnailDecodes);
  dispatcher.add_async("shot_thumbnail",
                       [services, decodes](core::CommandContext& context, const core::Args& args) -> core::Outcome {
                         const auto path = TESK_TRY(args.text("path"));
                         // The raw handle is passed on, as make_shot_thumbnail resolves it itself.
                         return text_or_error(make_shot_thumbnail(services->game_root(*context.core), path, *decodes));
                       });
}

}  // namespace tesk::content::shots
