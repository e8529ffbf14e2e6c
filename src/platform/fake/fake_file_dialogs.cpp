/*
 * Answers file dialogs without a desktop: ask logs the request and returns the preset path at
 * once. One mutex guards answer and log, so both may be used while another thread asks.
 */
#include "platform/fake/fake_file_dialogs.h"

#include <utility>

namespace tesk::platform {

FakeFileDialogs::FakeFileDialogs(std::optional<std::filesystem::path> answer) : answer_(std::move(answer)) {}

void FakeFileDialogs::set_answer(std::optional<std::filesystem::path> answer) {
  const std::scoped_lock lock(mutex_);
  answer_ = std::move(answer);
}

std::vector<FileDialogRequest> FakeFileDialogs::requests() const {
  const std::scoped_lock lock(mutex_);
  return requests_;
}

std::optional<std::filesystem::path> FakeFileDialogs::ask(const FileDialogRequest& request) {
  const std::scoped_lock lock(mutex_);
  requests_.push_back(request);
  return answer_;
}

}  // namespace tesk::platform
