/*
 * Logs each request before deciding its outcome, so failed ones show up in the lists too. The
 * preset failure and the trash mode steer later calls, and one mutex guards them together with
 * both lists.
 */
#include "platform/fake/recording_file_manager.h"

#include <system_error>

namespace tesk::platform {

std::expected<void, std::string> RecordingFileManager::reveal(const std::filesystem::path& item) {
  const std::scoped_lock lock(mutex_);
  revealed_.push_back(item);
  if (failure_) return std::unexpected(*failure_);
  return {};
}

std::expected<void, std::string> RecordingFileManager::trash(const std::filesystem::path& item) {
  const std::scoped_lock lock(mutex_);
  trashed_.push_back(item);
  if (failure_) return std::unexpected(*failure_);
  // Reached only without a preset failure, so a failing trash leaves the file in place.
  if (mode_ == TrashMode::Remove) {
    std::error_code ignored;
    // Removal errors are dropped: trash reports success even for a file that was never there.
    std::filesystem::remove(item, ignored);
  }
  return {};
}

void RecordingFileManager::set_failure(std::optional<std::string> failure) {
  const std::scoped_lock lock(mutex_);
  failure_ = std::move(failure);
}

void RecordingFileManager::set_trash_mode(TrashMode mode) {
  const std::scoped_lock lock(mutex_);
  mode_ = mode;
}

std::vector<std::filesystem::path> RecordingFileManager::revealed() const {
  const std::scoped_lock lock(mutex_);
  return revealed_;
}

std::vector<std::filesystem::path> RecordingFileManager::trashed() const {
  const std::scoped_lock lock(mutex_);
  return trashed_;
}

}  // namespace tesk::platform
