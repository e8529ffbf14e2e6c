/*
 * Keeps the main window, the tray icon, the taskbar and the saved placement in step while the
 * window is shown, closed, taken away for a game and brought back. GTK signals and shell hooks
 * arrive on the main thread and update the placement and the taskbar; requests from other threads
 * post their GTK work there and, where the next step depends on it, wait for a limited time.
 * leave_for_game and bring_window_back take turns through the away lock, and window_alive_ tells
 * the other threads whether a window exists. install_window_rules has to connect all this before
 * the window is built.
 */
#include "shell/window_rules.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <future>
#include <string>

#include "core/events.h"
#include "shell/app_icon.h"
#include "shell/placement_gtk.h"
#include "shell/ui_thread.h"

namespace tesk::shell {
namespace {

using namespace std::chrono_literals;

// How long a worker waits for the main thread before it goes on without it
// (the loop may have ended).
constexpr auto kUiWait = 5s;

}  // namespace

// The constructing thread is recorded as the main thread, and every later choice between running a
// task directly and posting it compares against that id. The object has to be owned by a
// shared_ptr, since posted tasks hold it through weak_from_this.
WindowRules::WindowRules(Shell& shell, core::Core& core, WindowRulesOptions options)
    : shell_(shell),
      core_(core),
      tray_(options.tray ? std::move(options.tray) : make_desktop_tray()),
      taskbar_(options.taskbar ? std::move(options.taskbar) : make_desktop_taskbar()),
      clock_(std::move(options.clock)),
      show_delay_(options.show_delay),
      main_thread_(std::this_thread::get_id()),
      placement_(options.placement_file.empty() ? core::placement_path() : std::move(options.placement_file)) {}

WindowRules::~WindowRules() {
  // Set before the joins: a worker waiting in on_ui_and_wait sees it within about 20 ms, where it
  // could otherwise wait for the very thread that is joining it. spawn_bring_back tests the flag
  // under the same lock as the swap, so a thread is either in the list taken here or not started.
  stopping_ = true;
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(threads_mutex_);
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
  cancel_show_timer();
  cancel_record();
  // The handlers were connected with a plain `this`, which is about to become invalid.
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
  tray_->remove();
}

void WindowRules::on_ui_and_wait(std::function<void()> fn) {
  // Posting from the main thread and then waiting would block the loop that has to run the task.
  if (on_main_thread()) {
    fn();
    return;
  }
  // Shared with the task, because the wait can run out and return while the task is still queued;
  // the task then still has a promise to fulfil.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  run_on_ui([weak = weak_from_this(), fn = std::move(fn), done] {
    if (weak.lock()) fn();
    done->set_value();
  });
  // A task the loop drops breaks the promise, which ends the wait as well.
  const auto deadline = std::chrono::steady_clock::now() + kUiWait;
  // Waits in short slices so that stopping_ is noticed between them. The return doesn't say
  // whether fn ran, so callers that depend on the result have to look at the state again.
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    if (finished.wait_for(20ms) == std::future_status::ready) return;
  }
}

// ---- the window's life ----

void WindowRules::window_created(GtkWindow* window) {
  window_ = window;
  window_alive_ = true;
  set_window_icons(window);
  restore_placement(window, placement_);
  g_signal_connect(window, "configure-event", G_CALLBACK(&WindowRules::on_configure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(&WindowRules::on_window_state), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(&WindowRules::on_focus_in), this);
  g_signal_connect(window, "unmap", G_CALLBACK(&WindowRules::on_unmap), this);
  g_signal_connect(window, "destroy", G_CALLBACK(&WindowRules::on_destroy), this);

  // The page shows the window after its first render; should it never get
  // there, the window shows itself anyway.
  cancel_show_timer();
  show_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(show_delay_.count()),
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<WindowRules*>(data);
        // The source ends with this call, so its id is cleared first; a later cancel_show_timer
        // would otherwise remove an id that is no longer ours.
        self->show_timer_ = 0;
        GtkWindow* shown = self->shell_.main_window();
        if (shown != nullptr && gtk_widget_get_visible(GTK_WIDGET(shown)) == FALSE) self->shell_.show_main_window();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void WindowRules::page_shown() { cancel_show_timer(); }

void WindowRules::cancel_show_timer() {
  if (show_timer_ != 0) g_source_remove(std::exchange(show_timer_, 0));
}

void WindowRules::cancel_record() {
  if (record_idle_ != 0) g_source_remove(std::exchange(record_idle_, 0));
}

void WindowRules::record_bounds_now() {
  // This call does the work of a pending idle, so that one is dropped.
  cancel_record();
  const auto bounds = read_window_bounds(window_);
  if (!bounds) return;
  // With 200,150 remembered, a reading of 0,0 is skipped and the wait goes on; the next reading of
  // 200,150 ends the wait and is recorded. If nothing or 0,0 is remembered, a reading of 0,0 is
  // taken as real.
  if (awaiting_place_) {
    const auto remembered = placement_.current();
    const bool default_place = bounds->x == 0 && bounds->y == 0;
    if (default_place && remembered && (remembered->x != 0 || remembered->y != 0)) return;
    awaiting_place_ = false;
  }
  placement_.record(*bounds);
}

int WindowRules::on_configure(GtkWindow*, void*, WindowRules* self) {
  // Recorded once the events of this round are in: a maximize reports its new
  // size before its new state, and that size must not pass for normal bounds.
  if (self->record_idle_ == 0) {
    // A drag sends many configure events, and they share one idle. The bounds are read when it
    // runs, not here, so the latest ones are recorded.
    self->record_idle_ = g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer data) -> gboolean {
          auto* rules = static_cast<WindowRules*>(data);
          rules->record_idle_ = 0;
          rules->record_bounds_now();
          return G_SOURCE_REMOVE;
        },
        self, nullptr);
  }
  // FALSE lets the event go on to the other handlers.
  return FALSE;
}

int WindowRules::on_window_state(GtkWindow*, void* event, WindowRules* self) {
  // A window that has just been mapped reads as GTK's default place until the
  // window manager has placed it, and that configure is recorded on its own.
  const auto* change = static_cast<const GdkEventWindowState*>(event);
  // Mapping clears the withdrawn bit and starts the wait for a place; hiding sets the bit and ends
  // it. Neither records bounds.
  if ((change->changed_mask & GDK_WINDOW_STATE_WITHDRAWN) != 0) {
    self->awaiting_place_ = (change->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) == 0;
    return FALSE;
  }
  self->record_bounds_now();
  return FALSE;
}

void WindowRules::on_unmap(GtkWindow* window, WindowRules* self) {
  // GTK forgets where a window it hides was and would show it again at its
  // default place; the remembered placement goes back in before that.
  if (gtk_widget_in_destruction(GTK_WIDGET(window)) == FALSE) restore_placement(window, self->placement_);
}

int WindowRules::on_focus_in(GtkWindow*, void*, WindowRules* self) {
  // The user looks at the window now: the error mark has done its job.
  if (self->taskbar_cache_.error_shown()) self->taskbar_progress({core::TaskbarProgress::State::None, 0});
  return FALSE;
}

void WindowRules::on_destroy(GtkWindow* window, WindowRules* self) {
  g_signal_handlers_disconnect_by_data(window, self);
  self->window_destroyed();
}

void WindowRules::window_destroyed() {
  // Both sources use this object's window and must not fire once it is gone. window_ belongs to
  // the main thread, while window_alive_ is what a waiting bring-back polls.
  cancel_show_timer();
  cancel_record();
  window_ = nullptr;
  window_alive_ = false;
}

// ---- close and exit ----

bool WindowRules::close_requested() {
  switch (core::handle_close_request(core_.busy, core_.exitAfterGame)) {
    case core::CloseAction::Refuse:
      shell_.app().events().emit(core::event_names::kCloseBlocked, "null");
      return false;
    case core::CloseAction::CloseToTray:
      create_tray_here();
      break;
    case core::CloseAction::Close:
      break;
  }
  // A move made just before closing may still sit in the idle, which window_destroyed would
  // cancel; recording it now gets it into the file saved next.
  if (record_idle_ != 0) record_bounds_now();
  save_placement();
  return true;
}

bool WindowRules::exit_requested() {
  if (!core::may_exit_without_code(core_.busy)) return false;  // the game and the tray keep us
  save_placement();
  return true;
}

void WindowRules::exit_app() {
  // Saved on the calling thread before the quit is posted, so the write doesn't depend on the loop
  // still running tasks.
  save_placement();
  if (on_main_thread()) {
    shell_.quit(0);
    return;
  }
  run_on_ui([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->shell_.quit(0);
  });
}

void WindowRules::save_placement() { (void)placement_.save(); }

// ---- tray ----

void WindowRules::create_tray() {
  if (on_main_thread()) {
    create_tray_here();
    return;
  }
  run_on_ui([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->create_tray_here();
  });
}

void WindowRules::create_tray_here() {
  // Repeated requests are harmless, for example from closing to the tray and from leave_for_game.
  // The language is read when the icon is made, so an existing icon keeps its texts.
  if (tray_->exists()) return;
  const auto language = core_.config.with([](const core::Config& config) { return config.language; });
  const auto texts = core::tray_texts(language);
  TrayMenu menu{std::string(core::kTrayId),
                std::string(core::kTrayTooltip),
                std::string(texts.show),
                std::string(texts.quit),
                {},
                {}};
  // Showing the window involves waiting for the main thread, so the click only starts a worker.
  // Both callbacks hold a plain `this`; the destructor takes the icon down.
  menu.on_show = [this] { spawn_bring_back(); };
  menu.on_quit = [this] { exit_app(); };
  if (const auto created = tray_->create(std::move(menu)); !created)
    std::fprintf(stderr, "could not create the tray icon: %s\n", created.error().c_str());
}

// ---- bring-back ----

void WindowRules::spawn_bring_back() {
  const std::lock_guard lock(threads_mutex_);
  if (stopping_) return;
  threads_.emplace_back([this] { bring_window_back(); });
}

void WindowRules::bring_window_back() {
  if (on_main_thread()) {
    spawn_bring_back();
    return;
  }
  // Cleared before the away lock is requested, so a leave_for_game still in progress can't delay
  // it.
  core_.exitAfterGame = false;
  const std::lock_guard away(away_.mutex);
  on_ui_and_wait([this] { tray_->remove(); });
  // leave_for_game may have stopped waiting before the window was destroyed. Without this wait the
  // dying window would pass for a live one below and would be presented instead of rebuilt.
  if (away_.away) {
    (void)core::wait_until_window_gone([this] { return window_alive_.load(); }, clock_);
    away_.away = false;
  }
  if (!window_alive_) {
    on_ui_and_wait([this] {
      // Asked again on the main thread, because the window may have been built since window_alive_
      // was read.
      if (!shell_.main_window_exists()) shell_.build_main_window();
      if (!shell_.main_window_exists())
        std::fprintf(stderr, "could not bring the launcher window back: the window could not be built\n");
    });
    return;
  }
  on_ui_and_wait([this] {
    // Looked up again here, since the window can disappear between the check on the worker and
    // this task.
    GtkWindow* window = shell_.main_window();
    if (window == nullptr) return;
    shell_.app().events().emit(core::event_names::kWindowLeaving, "false");
    gtk_window_deiconify(window);
    shell_.show_main_window();
  });
}

bool WindowRules::leave_for_game(const std::function<bool()>& game_runs) {
  const std::lock_guard away(away_.mutex);
  // Asked under the lock, so no bring-back can slip in between the answer and the removal of the
  // window. The tray is requested before the window goes, which leaves the user a way back. True
  // means that removal was requested, even if the wait for it ran out.
  if (!game_runs()) return false;
  away_.away = true;
  create_tray();
  save_placement();
  reset_taskbar_cache();
  on_ui_and_wait([this] { shell_.destroy_main_window(); });
  return true;
}

// ---- taskbar ----

void WindowRules::taskbar_progress(core::TaskbarProgress progress) {
  // Progress without a window is dropped and doesn't enter the cache.
  if (!window_alive_ || window_ == nullptr) return;
  const bool focused = gtk_window_is_active(window_) != FALSE;
  taskbar_cache_.update(progress, focused,
                        [this](const core::TaskbarProgress& shown) { return taskbar_->send(shown); });
}

void WindowRules::reset_taskbar_cache() { taskbar_cache_.reset(); }

// ---- installation ----

std::shared_ptr<WindowRules> install_window_rules(Shell& shell, core::Core& core) {
  return install_window_rules(shell, core, WindowRulesOptions{});
}

std::shared_ptr<WindowRules> install_window_rules(Shell& shell, core::Core& core, WindowRulesOptions options) {
  // The hooks below hold shared pointers, so the rules live at least as long as the shell keeps
  // any of them.
  auto rules = std::make_shared<WindowRules>(shell, core, std::move(options));
  shell.on_main_window_created([rules](GtkWindow* window) { rules->window_created(window); });
  shell.on_close_requested([rules] { return rules->close_requested(); });
  shell.on_exit_requested([rules] { return rules->exit_requested(); });
  shell.on_page_shown([rules] { rules->page_shown(); });
  shell.on_taskbar_progress([rules](core::TaskbarProgress progress) { rules->taskbar_progress(progress); });
  shell.set_game_window_hand_over(rules);
  return rules;
}

}  // namespace tesk::shell
