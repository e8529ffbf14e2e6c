#include "shell/shell_app.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <future>
#include <utility>

#include "platform/file_dialogs.h"
#include "platform/file_manager.h"
#include "shell/ui_thread.h"

namespace tesk::shell {
namespace {

// How long a worker waits for the main thread to open a window for it.
constexpr auto kWindowOpenWait = std::chrono::seconds(10);

// Runs fn on the main thread and waits for its answer: `late` when the main
// loop does not get to it in time, `closing` when the shell is gone or the
// loop ended first.
template <class T>
T ask_ui(const std::weak_ptr<UiState>& ui, std::function<T(UiState&)> fn, T late, T closing) {
  auto answer = std::make_shared<std::promise<T>>();
  auto asked = answer->get_future();
  run_on_ui([ui, fn = std::move(fn), answer, closing]() mutable {
    const auto state = ui.lock();
    answer->set_value(state ? fn(*state) : std::move(closing));
  });
  if (asked.wait_for(kWindowOpenWait) != std::future_status::ready) return late;
  try {
    return asked.get();
  } catch (const std::future_error&) {  // the main loop ended before it got to the task
    return closing;
  }
}

template <class T>
T ask_ui(const std::weak_ptr<UiState>& ui, std::function<T(UiState&)> fn, T fallback) {
  return ask_ui<T>(ui, std::move(fn), fallback, fallback);
}

// Queues fn for the main thread, where it runs only while the shell is there.
void tell_ui(const std::weak_ptr<UiState>& ui, std::function<void(UiState&)> fn) {
  run_on_ui([ui, fn = std::move(fn)] {
    if (const auto state = ui.lock()) fn(*state);
  });
}

// The site windows of commands on the pool, carried out on the main thread.
class ShellSiteWindows final : public core::SiteWindows {
 public:
  explicit ShellSiteWindows(std::weak_ptr<UiState> ui) : ui_(std::move(ui)) {}

  bool exists(const std::string& label) override {
    return ask_ui<bool>(
        ui_, [label](UiState& state) { return state.sites.exists(label); }, false);
  }
  void focus(const std::string& label) override {
    tell_ui(ui_, [label](UiState& state) { state.sites.focus(label); });
  }
  std::expected<void, std::string> build(core::SiteWindowPlan plan) override {
    using Answer = std::expected<void, std::string>;
    auto shared = std::make_shared<core::SiteWindowPlan>(std::move(plan));
    return ask_ui<Answer>(
        ui_,
        [shared](UiState& state) -> Answer {
          return state.sites.build(std::move(*shared), state.main_window ? state.main_window() : nullptr);
        },
        Answer(std::unexpected(std::string("the desktop did not open the window"))));
  }
  void destroy(const std::string& label) override {
    tell_ui(ui_, [label](UiState& state) { state.sites.destroy(label); });
  }

 private:
  std::weak_ptr<UiState> ui_;
};

}  // namespace

ShellApp::ShellApp(core::EventSink& events, std::weak_ptr<UiState> ui, std::function<GtkWindow*()> dialog_parent)
    : events_(events),
      ui_(std::move(ui)),
      dialogs_(platform::make_native_file_dialogs(std::move(dialog_parent))),
      files_(platform::make_desktop_file_manager()),
      sites_(std::make_unique<ShellSiteWindows>(ui_)) {}

ShellApp::~ShellApp() = default;

// The blocking launch, not the async one: its answer says whether a handler
// took the link (none registered, or one that failed to start, is an error),
// while the async one would only let us answer after the command returned.
// Without a launch context it touches no GTK state, so any thread may call it.
std::expected<void, core::OpenError> ShellApp::open_url(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  core::OpenError failure{error != nullptr ? error->message : "no application opened the link"};
  if (error != nullptr) g_error_free(error);
  return std::unexpected(std::move(failure));
}

// Every call is passed on: the window rules' cache decides what reaches the
// desktop (a rebuilt window and a regained focus need repeats).
void ShellApp::set_taskbar_progress(core::TaskbarProgress progress) {
  tell_ui(ui_, [progress](UiState& state) {
    if (state.taskbar) state.taskbar(progress);
  });
}

std::optional<std::string> ShellApp::web_engine_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

// Commands ask from the pool; the main thread builds the window and answers.
std::expected<void, std::string> ShellApp::open_outside_window(const core::OutsidePageWindow& window,
                                                               std::function<void()> gone) {
  using Answer = std::expected<void, std::string>;
  return ask_ui<Answer>(
      ui_,
      [window, gone = std::move(gone)](UiState& state) mutable { return state.outside.open(window, std::move(gone)); },
      Answer(std::unexpected(std::string("the desktop did not open the window"))),
      Answer(std::unexpected(std::string("the launcher is closing"))));
}

void ShellApp::close_outside_window(const std::string& label) {
  tell_ui(ui_, [label](UiState& state) { state.outside.close(label); });
}

core::GameWindowHandOver* ShellApp::game_window_hand_over() {
  const std::scoped_lock lock(hand_over_mutex_);
  // The rules live as long as the shell's main loop; the monitor asks while it runs.
  return hand_over_.lock().get();
}

void ShellApp::set_game_window_hand_over(std::weak_ptr<core::GameWindowHandOver> hand_over) {
  const std::scoped_lock lock(hand_over_mutex_);
  hand_over_ = std::move(hand_over);
}

}  // namespace tesk::shell
