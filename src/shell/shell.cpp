/*
 * Sets up the web context, the one main window and the bridge behind it, and runs the GTK main
 * loop until told to quit. The constructor prepares the context and its request routes; the window
 * comes later, from the owner or from an automation session. Page requests arrive through the
 * scheme handlers and go to the command bridge or to window_op, while events travel back to the
 * view recorded in the shared UiState. Once the window is gone, that view is cleared and the exit
 * handler decides whether the loop ends.
 */
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "build_settings.h"
#include "core/paths.h"
#include "core/reply_http.h"
#include "shell/gobject_ref.h"
#include "shell/main_window.h"
#include "shell/page_bridge.h"
#include "shell/page_scheme.h"
#include "shell/shell_app.h"
#include "shell/window_ops.h"

namespace tesk::shell {
namespace {

void set_application_info(WebKitAutomationSession* session) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "TeskLauncher");
  webkit_application_info_set_version(info, build_settings::kVersionMajor, build_settings::kVersionMinor,
                                      build_settings::kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference to the info, so this one is given up.
  webkit_application_info_unref(info);
}

}  // namespace

// The order of the members matters. Each is built from those above it: app uses events and ui, the
// dispatcher uses app, the bridge uses the dispatcher. Destruction runs the other way, so the
// context goes before the scheme handlers and the bridge that its requests reach.
struct Shell::Impl {
  // The window lambdas look at main when called, so they give null before the window is built and
  // after it is gone. The pointer passed to events shares ownership with ui while pointing at its
  // events member, so the weak reference kept in PageEvents expires together with ui.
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
  // The context stores only the address of this member, so it has to stay where it is and outlive
  // the context.
  SchemeHandlers scheme;

  GObjectRef<WebKitWebContext> context;
  GObjectRef<WebKitUserContentManager> content;
  std::unique_ptr<MainWindow> main;

  std::function<void(GtkWindow*)> created_handler;
  std::function<bool()> close_handler;
  std::function<bool()> exit_handler;
  std::function<void()> page_shown_handler;

  bool running = false;
  // Set when quit() comes before run(), when there is no loop to stop yet; run() then returns the
  // exit code without starting one.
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
  // The context keeps its own reference to the data manager.
  g_object_unref(stored);

  WebKitWebContext* web = context.get();
  // This has to happen before the context starts its first web process, so it belongs here and not
  // next to the window.
  webkit_web_context_set_sandbox_enabled(web, TRUE);
  // One page, all of it in memory already, but the document viewer's model
  // keeps no memory cache at all: the page's preloads (the photo and the first
  // frame's faces, fetched while the script parses) would be fetched again
  // when used. The document browser's model keeps them, with small caches.
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

  scheme.command = [this](WebKitURISchemeRequest* request) { bridge.handle(request); };
  scheme.window = [this](WebKitURISchemeRequest* request, std::string_view op) { window_op(request, op); };
  register_page_scheme(web, scheme);

  content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  add_shell_flag(content.get());

  if (options.automation) {
    // WebKit lets only one context at a time allow automation.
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
  // The owner and an automation session may both ask for the window; whoever comes second gets the
  // existing one.
  if (main) return;
  MainWindowHooks hooks;
  // With no handler set the answer is true, the same as from a handler that agrees.
  hooks.close_requested = [this] { return !close_handler || close_handler(); };
  hooks.destroyed = [this] { main_window_gone(); };
  // The shell's own event goes through the same sink as the back end's, so it keeps its place in
  // their order.
  hooks.state_changed = [this](const WindowState& state) {
    events.emit(kWindowStateEvent, window_state_payload(state));
  };
  main =
      std::make_unique<MainWindow>(MainWindowSetup{context.get(), content.get(), options.automation}, std::move(hooks));
  // The view is recorded before load_page, so events have a target from the start of the load.
  // created_handler runs in between and can set up the window while no page is loading yet.
  ui->events.view = main->view();
  if (created_handler) created_handler(main->window());
  main->load_page();
}

void Shell::Impl::main_window_gone() {
  // Cleared before the window object is freed, so that no event is aimed at a view that is going
  // away.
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
  // Without a window the target keeps its defaults, and run_window_op still supplies the answer.
  WindowOpTarget target;
  if (main) {
    target.window = main->window();
    target.last_press = main->last_press();
  }
  target.page_shown = page_shown_handler;
  // Answered first: close may destroy the view that asked.
  if (*parsed == WindowOp::Close) {
    // The reply is fixed because the result of the close comes too late to be sent. The return
    // below keeps the request from being finished a second time.
    finish_request(request, 200, "application/json", "null");
    (void)run_window_op(*parsed, target);
    return;
  }
  auto answer = run_window_op(*parsed, target);
  finish_request(request, answer.status, answer.content_type, std::move(answer.body));
}

// The code is stored in both cases, and a later call overwrites an earlier one. gtk_main_quit is
// called only while run() is inside the loop; before that the wish is noted in quit_early.
void Shell::Impl::quit(int code) {
  exit_code = code;
  if (running)
    gtk_main_quit();
  else
    quit_early = true;
}

Shell::Shell(ShellOptions options, std::shared_ptr<core::Core> core)
    : impl_(std::make_unique<Impl>(options, std::move(core))) {
  // No window is made here, which leaves the owner time to set its handlers before
  // build_main_window.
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
  // Presenting shows a hidden window and raises a visible one; with no window the call does
  // nothing.
  if (impl_->main && impl_->main->window() != nullptr) gtk_window_present(impl_->main->window());
}

void Shell::destroy_main_window() {
  if (impl_->main) impl_->main->destroy();
}

// Has to be set before build_main_window: the handler is called while a window is being built, not
// for one that already exists.
void Shell::on_main_window_created(std::function<void(GtkWindow*)> handler) {
  impl_->created_handler = std::move(handler);
}
void Shell::on_close_requested(std::function<bool()> handler) { impl_->close_handler = std::move(handler); }
void Shell::on_exit_requested(std::function<bool()> handler) { impl_->exit_handler = std::move(handler); }
void Shell::on_page_shown(std::function<void()> handler) { impl_->page_shown_handler = std::move(handler); }
// Stored in the UiState that ShellApp shares, unlike the other handlers, which only Impl calls.
void Shell::on_taskbar_progress(std::function<void(core::TaskbarProgress)> handler) {
  impl_->ui->taskbar = std::move(handler);
}

int Shell::run() {
  if (impl_->quit_early) return impl_->exit_code;
  // quit() reads this flag to choose between stopping the loop and noting an early quit, so it is
  // true exactly while gtk_main runs.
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
