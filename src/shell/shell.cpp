#include "shell/shell.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "build_settings.h"
#include "core/paths.h"
#include "core/reply_http.h"
#include "platform/file_dialogs.h"
#include "platform/file_manager.h"
#include "shell/gobject_ref.h"
#include "shell/main_window.h"
#include "shell/outside_window.h"
#include "shell/page_bridge.h"
#include "shell/page_scheme.h"
#include "shell/site_window.h"
#include "shell/ui_thread.h"
#include "shell/window_ops.h"

namespace tesk::shell {
namespace {

// What the main thread alone reads and writes, reached by tasks queued from
// other threads through a weak reference (the shell may be gone when they run).
struct UiState {
  explicit UiState(std::function<GtkWindow*()> main) : outside(main), main_window(std::move(main)) {}
  EventTarget events;
  std::function<void(core::TaskbarProgress)> taskbar;
  OutsideWindows outside;
  SiteWindowHost sites;
  std::function<GtkWindow*()> main_window;
};

// How long a worker waits for the main thread to open a window for it.
constexpr auto kWindowOpenWait = std::chrono::seconds(10);

// Runs fn on the main thread and waits for its answer; the fallback when the
// shell is gone or the main loop does not get to it in time.
template <class T>
T ask_ui(const std::weak_ptr<UiState>& ui, std::function<T(UiState&)> fn, T fallback) {
  auto answer = std::make_shared<std::promise<T>>();
  auto asked = answer->get_future();
  run_on_ui([ui, fn = std::move(fn), answer, fallback]() mutable {
    const auto state = ui.lock();
    answer->set_value(state ? fn(*state) : std::move(fallback));
  });
  if (asked.wait_for(kWindowOpenWait) != std::future_status::ready) return fallback;
  try {
    return asked.get();
  } catch (const std::future_error&) {  // the main loop ended before it got to the task
    return fallback;
  }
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
    run_on_ui([ui = ui_, label] {
      if (const auto state = ui.lock()) state->sites.focus(label);
    });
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
    run_on_ui([ui = ui_, label] {
      if (const auto state = ui.lock()) state->sites.destroy(label);
    });
  }

 private:
  std::weak_ptr<UiState> ui_;
};

// The desktop services commands receive.
class ShellApp final : public core::AppHandle {
 public:
  ShellApp(core::EventSink& events, std::weak_ptr<UiState> ui, std::function<GtkWindow*()> dialog_parent)
      : events_(events),
        ui_(std::move(ui)),
        dialogs_(platform::make_native_file_dialogs(std::move(dialog_parent))),
        files_(platform::make_desktop_file_manager()),
        sites_(ui_) {}

  [[nodiscard]] core::EventSink& events() override { return events_; }

  // The blocking launch, not the async one: its answer says whether a handler
  // took the link (none registered, or one that failed to start, is an error),
  // while the async one would only let us answer after the command returned.
  // Without a launch context it touches no GTK state, so any thread may call it.
  [[nodiscard]] std::expected<void, core::OpenError> open_url(const std::string& url) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    core::OpenError failure{error != nullptr ? error->message : "no application opened the link"};
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::move(failure));
  }

  // Every call is passed on: the window rules' cache decides what reaches the
  // desktop (a rebuilt window and a regained focus need repeats).
  void set_taskbar_progress(core::TaskbarProgress progress) override {
    run_on_ui([ui = ui_, progress] {
      const auto state = ui.lock();
      if (state && state->taskbar) state->taskbar(progress);
    });
  }

  [[nodiscard]] platform::FileDialogs* file_dialogs() override { return dialogs_.get(); }
  [[nodiscard]] platform::FileManager* file_manager() override { return files_.get(); }
  [[nodiscard]] core::SiteWindows* site_windows() override { return &sites_; }

  [[nodiscard]] std::optional<std::string> web_engine_version() override {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
  }

  // Commands ask from the pool; the main thread builds the window and answers.
  [[nodiscard]] std::expected<void, std::string> open_outside_window(const core::OutsidePageWindow& window,
                                                                     std::function<void()> gone) override {
    using Answer = std::expected<void, std::string>;
    auto answer = std::make_shared<std::promise<Answer>>();
    auto opened = answer->get_future();
    run_on_ui([ui = ui_, window, gone = std::move(gone), answer]() mutable {
      const auto state = ui.lock();
      answer->set_value(state ? state->outside.open(window, std::move(gone))
                              : Answer(std::unexpected(std::string("the launcher is closing"))));
    });
    if (opened.wait_for(kWindowOpenWait) != std::future_status::ready)
      return std::unexpected(std::string("the desktop did not open the window"));
    try {
      return opened.get();
    } catch (const std::future_error&) {  // the main loop ended before it got to the task
      return std::unexpected(std::string("the launcher is closing"));
    }
  }

  [[nodiscard]] core::GameWindowHandOver* game_window_hand_over() override {
    const std::scoped_lock lock(hand_over_mutex_);
    // The rules live as long as the shell's main loop; the monitor asks while it runs.
    return hand_over_.lock().get();
  }
  void set_game_window_hand_over(std::weak_ptr<core::GameWindowHandOver> hand_over) {
    const std::scoped_lock lock(hand_over_mutex_);
    hand_over_ = std::move(hand_over);
  }

  void close_outside_window(const std::string& label) override {
    run_on_ui([ui = ui_, label] {
      if (const auto state = ui.lock()) state->outside.close(label);
    });
  }

 private:
  core::EventSink& events_;
  std::weak_ptr<UiState> ui_;
  std::unique_ptr<platform::FileDialogs> dialogs_;
  std::unique_ptr<platform::FileManager> files_;
  ShellSiteWindows sites_;
  std::mutex hand_over_mutex_;
  std::weak_ptr<core::GameWindowHandOver> hand_over_;
};

void set_application_info(WebKitAutomationSession* session) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "TeskLauncher");
  webkit_application_info_set_version(info, build_settings::kVersionMajor, build_settings::kVersionMinor,
                                      build_settings::kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
}

}  // namespace

struct Shell::Impl {
  Impl(ShellOptions shell_options, std::shared_ptr<core::Core> shared_core)
      : options(shell_options),
        core(std::move(shared_core)),
        ui(std::make_shared<UiState>([this] { return main ? main->window() : nullptr; })),
        events(std::shared_ptr<EventTarget>(ui, &ui->events)),
        app(events, ui, [this] { return main ? main->window() : nullptr; }),
        dispatcher(core, app),
        bridge(dispatcher) {}

  ShellOptions options;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<UiState> ui;
  PageEvents events;
  ShellApp app;
  core::Dispatcher dispatcher;
  CommandBridge bridge;
  SchemeHandlers scheme;

  GObjectRef<WebKitWebContext> context;
  GObjectRef<WebKitUserContentManager> content;
  std::unique_ptr<MainWindow> main;

  std::function<void(GtkWindow*)> created_handler;
  std::function<bool()> close_handler;
  std::function<bool()> exit_handler;
  std::function<void()> page_shown_handler;

  bool running = false;
  bool quit_early = false;
  int exit_code = 0;

  void build_context();
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, Impl* self);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, Impl* self);
  void build_main_window();
  void main_window_gone();
  void window_op(WebKitURISchemeRequest* request, std::string_view op);
  void quit(int code);
};

void Shell::Impl::build_context() {
  const auto webview_root = core::data_root() / "webview";
  const std::string data_dir = (webview_root / "data").string();
  const std::string cache_dir = (webview_root / "cache").string();
  // Kept across starts: the page keeps its own settings in local storage.
  WebKitWebsiteDataManager* stored = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(stored));
  g_object_unref(stored);

  WebKitWebContext* web = context.get();
  webkit_web_context_set_sandbox_enabled(web, TRUE);
  // One page, all of it in memory already: nothing worth caching.
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  scheme.command = [this](WebKitURISchemeRequest* request) { bridge.handle(request); };
  scheme.window = [this](WebKitURISchemeRequest* request, std::string_view op) { window_op(request, op); };
  register_page_scheme(web, scheme);

  content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  add_shell_flag(content.get());

  if (options.automation) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started", G_CALLBACK(&Impl::on_automation_started), this);
  }
}

void Shell::Impl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, Impl* self) {
  set_application_info(session);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&Impl::on_automation_view), self);
}

WebKitWebView* Shell::Impl::on_automation_view(WebKitAutomationSession*, Impl* self) {
  // The driver is handed our own window "main", never a new one.
  if (!self->main) self->build_main_window();
  return self->main->view();
}

void Shell::Impl::build_main_window() {
  if (main) return;
  MainWindowHooks hooks;
  hooks.close_requested = [this] { return !close_handler || close_handler(); };
  hooks.destroyed = [this] { main_window_gone(); };
  hooks.state_changed = [this](const WindowState& state) {
    if (main && main->view() != nullptr) send_event(main->view(), kWindowStateEvent, window_state_payload(state));
  };
  main =
      std::make_unique<MainWindow>(MainWindowSetup{context.get(), content.get(), options.automation}, std::move(hooks));
  ui->events.view = main->view();
  if (created_handler) created_handler(main->window());
  main->load_page();
}

void Shell::Impl::main_window_gone() {
  ui->events.view = nullptr;
  main.reset();
  // Window "main" is the only window for now, so its end is the last one's.
  if (!exit_handler || exit_handler()) quit(0);
}

void Shell::Impl::window_op(WebKitURISchemeRequest* request, std::string_view op) {
  const auto parsed = parse_window_op(op);
  if (!parsed) {
    finish_request(request, 404, "text/plain; charset=utf-8", "no window operation " + std::string(op));
    return;
  }
  WindowOpTarget target;
  if (main) {
    target.window = main->window();
    target.last_press = main->last_press();
  }
  target.page_shown = page_shown_handler;
  // Answered first: close may destroy the view that asked.
  if (*parsed == WindowOp::Close) {
    finish_request(request, 200, "application/json", "null");
    (void)run_window_op(*parsed, target);
    return;
  }
  auto answer = run_window_op(*parsed, target);
  finish_request(request, answer.status, answer.content_type, std::move(answer.body));
}

void Shell::Impl::quit(int code) {
  exit_code = code;
  if (running)
    gtk_main_quit();
  else
    quit_early = true;
}

Shell::Shell(ShellOptions options, std::shared_ptr<core::Core> core)
    : impl_(std::make_unique<Impl>(options, std::move(core))) {
  impl_->build_context();
}

Shell::~Shell() {
  // The window first, quietly; then the dispatcher, whose pool finishes the
  // commands still running (their answers and events find no page and drop).
  impl_->main.reset();
  impl_->ui->events.view = nullptr;
}

core::AppHandle& Shell::app() { return impl_->app; }
core::Dispatcher& Shell::dispatcher() { return impl_->dispatcher; }

void Shell::build_main_window() { impl_->build_main_window(); }
bool Shell::main_window_exists() const { return impl_->main != nullptr; }
GtkWindow* Shell::main_window() const { return impl_->main ? impl_->main->window() : nullptr; }

void Shell::show_main_window() {
  if (impl_->main && impl_->main->window() != nullptr) gtk_window_present(impl_->main->window());
}

void Shell::destroy_main_window() {
  if (impl_->main) impl_->main->destroy();
}

void Shell::on_main_window_created(std::function<void(GtkWindow*)> handler) {
  impl_->created_handler = std::move(handler);
}
void Shell::on_close_requested(std::function<bool()> handler) { impl_->close_handler = std::move(handler); }
void Shell::on_exit_requested(std::function<bool()> handler) { impl_->exit_handler = std::move(handler); }
void Shell::on_page_shown(std::function<void()> handler) { impl_->page_shown_handler = std::move(handler); }
void Shell::on_taskbar_progress(std::function<void(core::TaskbarProgress)> handler) {
  impl_->ui->taskbar = std::move(handler);
}

int Shell::run() {
  if (impl_->quit_early) return impl_->exit_code;
  impl_->running = true;
  gtk_main();
  impl_->running = false;
  return impl_->exit_code;
}

void Shell::quit(int exit_code) { impl_->quit(exit_code); }

void Shell::set_game_window_hand_over(std::weak_ptr<core::GameWindowHandOver> hand_over) {
  impl_->app.set_game_window_hand_over(std::move(hand_over));
}

}  // namespace tesk::shell
