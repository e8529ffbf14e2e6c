#pragma once
// The desktop services that commands receive through their AppHandle: links,
// file dialogs and the file manager, the taskbar, and the windows that commands
// on the pool ask the main thread to open. What the main thread alone touches
// sits in UiState, which tasks from other threads reach through a weak
// reference: the shell may be gone when they run.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/game_window_hand_over.h"
#include "shell/outside_window.h"
#include "shell/page_bridge.h"
#include "shell/site_window.h"

typedef struct _GtkWindow GtkWindow;

namespace tesk::shell {

// Main thread only.
struct UiState {
  explicit UiState(std::function<GtkWindow*()> main) : outside(main), main_window(std::move(main)) {}
  EventTarget events;
  std::function<void(core::TaskbarProgress)> taskbar;
  OutsideWindows outside;
  SiteWindowHost sites;
  std::function<GtkWindow*()> main_window;
};

class ShellApp final : public core::AppHandle {
 public:
  // dialog_parent: the window file choosers are modal to, when there is one.
  ShellApp(core::EventSink& events, std::weak_ptr<UiState> ui, std::function<GtkWindow*()> dialog_parent);
  ~ShellApp() override;
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  [[nodiscard]] core::EventSink& events() override { return events_; }
  [[nodiscard]] std::expected<void, core::OpenError> open_url(const std::string& url) override;
  void set_taskbar_progress(core::TaskbarProgress progress) override;
  [[nodiscard]] platform::FileDialogs* file_dialogs() override { return dialogs_.get(); }
  [[nodiscard]] platform::FileManager* file_manager() override { return files_.get(); }
  [[nodiscard]] core::SiteWindows* site_windows() override { return sites_.get(); }
  [[nodiscard]] std::optional<std::string> web_engine_version() override;
  [[nodiscard]] std::expected<void, std::string> open_outside_window(const core::OutsidePageWindow& window,
                                                                     std::function<void()> gone) override;
  void close_outside_window(const std::string& label) override;

  // Any thread.
  [[nodiscard]] core::GameWindowHandOver* game_window_hand_over() override;
  void set_game_window_hand_over(std::weak_ptr<core::GameWindowHandOver> hand_over);

 private:
  core::EventSink& events_;
  std::weak_ptr<UiState> ui_;
  std::unique_ptr<platform::FileDialogs> dialogs_;
  std::unique_ptr<platform::FileManager> files_;
  std::unique_ptr<core::SiteWindows> sites_;
  std::mutex hand_over_mutex_;
  std::weak_ptr<core::GameWindowHandOver> hand_over_;
};

}  // namespace tesk::shell
