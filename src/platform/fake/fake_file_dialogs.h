#pragma once
// File dialogs that answer at once: a preset path, or a cancel.

#include <mutex>
#include <optional>
#include <vector>

#include "platform/file_dialogs.h"

namespace tesk::platform {

class FakeFileDialogs final : public FileDialogs {
 public:
  // Nothing: every dialog is cancelled.
  explicit FakeFileDialogs(std::optional<std::filesystem::path> answer = std::nullopt);

  void set_answer(std::optional<std::filesystem::path> answer);
  // Every request asked so far, in order.
  [[nodiscard]] std::vector<FileDialogRequest> requests() const;

  [[nodiscard]] std::optional<std::filesystem::path> ask(const FileDialogRequest& request) override;

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> answer_;
  std::vector<FileDialogRequest> requests_;
};

}  // namespace tesk::platform
