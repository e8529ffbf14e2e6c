/*
 * Moves files to the desktop's trash through GIO and offers that, together with revealing, behind
 * the FileManager interface. DesktopFileManager holds no state: it forwards to two free functions
 * that can also be called directly.
 */
#include <gio/gio.h>

#include "platform/file_manager.h"
#include "platform/reveal.h"

namespace tesk::platform {
namespace {

class DesktopFileManager final : public FileManager {
 public:
  std::expected<void, std::string> reveal(const std::filesystem::path& item) override {
    return reveal_in_file_manager(item);
  }
  std::expected<void, std::string> trash(const std::filesystem::path& item) override { return move_to_trash(item); }
};

}  // namespace

std::expected<void, std::string> move_to_trash(const std::filesystem::path& item) {
  GFile* file = g_file_new_for_path(item.c_str());
  GError* error = nullptr;
  // No cancellable is passed, so this blocks until the move has succeeded or failed.
  const bool moved = g_file_trash(file, nullptr, &error) != FALSE;
  g_object_unref(file);
  if (moved) return {};
  std::string message = error != nullptr ? error->message : "the file could not be moved to the trash";
  g_clear_error(&error);
  return std::unexpected(std::move(message));
}

std::unique_ptr<FileManager> make_desktop_file_manager() { return std::make_unique<DesktopFileManager>(); }

}  // namespace tesk::platform
