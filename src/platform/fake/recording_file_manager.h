#pragma once
// A file manager that writes down what it was asked. Its trash takes the file
// away (as the real one does) unless told to leave it or to fail.

#include <mutex>
#include <optional>
#include <vector>

#include "platform/file_manager.h"

namespace tesk::platform {

class RecordingFileManager final : public FileManager {
 public:
  enum class TrashMode { Remove, LeaveFile };

  std::expected<void, std::string> reveal(const std::filesystem::path& item) override;
  std::expected<void, std::string> trash(const std::filesystem::path& item) override;

  void set_failure(std::optional<std::string> failure);  // both requests fail with this text
  void set_trash_mode(TrashMode mode);
  [[nodiscard]] std::vector<std::filesystem::path> revealed() const;
  [[nodiscard]] std::vector<std::filesystem::path> trashed() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  TrashMode mode_ = TrashMode::Remove;
  std::vector<std::filesystem::path> revealed_;
  std::vector<std::filesystem::path> trashed_;
};

}  // namespace tesk::platform
