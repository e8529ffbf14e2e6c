#pragma once
// A real window manager on the test's display for the length of one test:
// openbox, as a desktop would have, which maps, moves and unmaps the windows
// itself. Started and ended here, by its process id; main thread only.

#include <glib.h>

#include <string>

namespace tesk::test {

class WindowManager {
 public:
  // Returns once the manager has taken the display, or with failure() set.
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  [[nodiscard]] const std::string& failure() const { return failure_; }

 private:
  GPid pid_ = 0;
  std::string failure_;
};

}  // namespace tesk::test
