#pragma once
// What the shell supplies to commands besides Core: the event transport and
// the services of the desktop (opening links, later dialogs and windows).

#include <cstdint>
#include <string>

#include "core/errors.h"
#include "core/events.h"

namespace tesk::platform {
class FileDialogs;
}

namespace tesk::core {

// The progress shown on the launcher's taskbar entry.
struct TaskbarProgress {
  enum class State { None, Indeterminate, Normal, Error };
  State state = State::None;
  std::uint8_t percent = 0;  // 0..100, for Normal

  friend bool operator==(const TaskbarProgress&, const TaskbarProgress&) = default;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  [[nodiscard]] virtual EventSink& events() = 0;
  // Opens an https link with the desktop's default handler.
  [[nodiscard]] virtual std::expected<void, OpenError> open_url(const std::string& url) = 0;
  // Shows the progress on the taskbar; the window rules send only what changed.
  virtual void set_taskbar_progress(TaskbarProgress progress) = 0;
  // The desktop's file chooser; nothing where the host has none.
  [[nodiscard]] virtual platform::FileDialogs* file_dialogs() { return nullptr; }
};

}  // namespace tesk::core
