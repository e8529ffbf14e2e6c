#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>

#include "content/backdrop/backdrop.h"
#include "content/content_commands.h"
#include "content/shots/pictures.h"
#include "core/app_handle.h"
#include "core/dispatcher.h"
#include "core/try.h"
#include "platform/file_dialogs.h"

namespace tesk::content {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using Services = std::shared_ptr<const ContentServices>;

ordered_json picture_or_null(const std::optional<std::string>& picture) {
  return picture ? ordered_json(*picture) : ordered_json(nullptr);
}

// The picture the player picks; nothing when the dialog was cancelled.
std::optional<fs::path> pick_picture(core::CommandContext& context) {
  platform::FileDialogs* dialogs = context.app.file_dialogs();
  if (dialogs == nullptr) return std::nullopt;
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogRequest::Kind::Open;
  request.filters = {{"Image", {"*.png", "*.jpg", "*.jpeg", "*.webp"}}};
  return dialogs->ask(request);
}

// The dialog is shown before the lock is taken: a dialog left open must not
// hold a clear or a second set.
core::Outcome backdrop_set(core::CommandContext& context, const core::Args& args, const Services& services,
                           std::mutex& lock) {
  const auto path = TESK_TRY(args.optional_text("path"));
  fs::path source;
  if (path) {
    auto canonical = TESK_TRY(shots::resolve_shot_path(services->game_root(*context.core), *path));
    source = std::move(canonical);
  } else {
    const auto picked = pick_picture(context);
    if (!picked) return ordered_json(nullptr);
    if (picked->empty() || !picked->has_filename()) return std::unexpected(core::error_key(shots::kShotUnreadable));
    source = *picked;
  }
  const std::scoped_lock held(lock);
  const auto set = TESK_TRY(set_backdrop(source));
  return picture_or_null(set);
}

}  // namespace

void register_backdrop_commands(core::Dispatcher& dispatcher, Services services) {
  // One change of the backdrop folder at a time, so it never holds two photos.
  auto lock = std::make_shared<std::mutex>();
  dispatcher.add_sync("backdrop_image", [](core::CommandContext&, const core::Args&) -> core::Outcome {
    return picture_or_null(read_backdrop());
  });
  dispatcher.add_async("backdrop_set", [services, lock](core::CommandContext& context, const core::Args& args) {
    return backdrop_set(context, args, services, *lock);
  });
  dispatcher.add_sync("backdrop_clear", [lock](core::CommandContext&, const core::Args&) -> core::Outcome {
    const std::scoped_lock held(*lock);
    TESK_TRY(clear_backdrop());
    return ordered_json(nullptr);
  });
}

}  // namespace tesk::content
