// The window rules on the real window, in this process: GTK and WebKit under
// the X server that scripts/test provides (xvfb-run), the tray and the taskbar
// as recording fakes (bare Xvfb has neither).

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/window_placement.h"
#include "launcher/assembly.h"
#include "shell/app_icon.h"
#include "shell/shell.h"
#include "shell/taskbar.h"
#include "shell/window_manager.h"
#include "shell/window_rules.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace tesk::shell {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;
using test::TempDir;
using State = core::TaskbarProgress::State;

// What the fake tray was told. The test and the tray share it, because the tray itself is handed
// over to the rules and cannot be asked afterwards.
struct TrayLog {
  bool up = false;
  int created = 0;
  int removed = 0;
  // Kept with its callbacks, so a test can call on_show as a click in the tray would.
  TrayMenu menu;
};

class RecordingTray final : public Tray {
 public:
  explicit RecordingTray(std::shared_ptr<TrayLog> log) : log_(std::move(log)) {}
  [[nodiscard]] bool exists() const override { return log_->up; }
  std::expected<void, std::string> create(TrayMenu menu) override {
    log_->up = true;
    ++log_->created;
    log_->menu = std::move(menu);
    return {};
  }
  void remove() override {
    // Removing a tray that is not up leaves the count alone, so removed counts real removals.
    if (!log_->up) return;
    log_->up = false;
    ++log_->removed;
  }

 private:
  std::shared_ptr<TrayLog> log_;
};

// Records each update and reports it as delivered. It drops nothing itself, so a repeated value
// missing from the list was held back by the rules.
class RecordingTaskbar final : public Taskbar {
 public:
  explicit RecordingTaskbar(std::shared_ptr<std::vector<core::TaskbarProgress>> sent) : sent_(std::move(sent)) {}
  bool send(const core::TaskbarProgress& progress) override {
    sent_->push_back(progress);
    return true;
  }

 private:
  std::shared_ptr<std::vector<core::TaskbarProgress>> sent_;
};

// Runs the main loop until the condition holds or 15 s went by.
bool pump_until(const std::function<bool()>& condition) {
  // Each round handles what is pending without blocking and then tests the condition, so the
  // window and the page can move on while the test waits. A condition that is true from the start
  // makes this a single drain of the main loop.
  return test::wait_until(
      [&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return condition();
      },
      15s);
}

// Null for no window, for an empty one and for a child that is not a web view, so callers have one
// case to check.
WebKitWebView* view_of(GtkWindow* window) {
  GtkWidget* child = window != nullptr ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  return child != nullptr && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

// The script's value as JSON text; nothing when it failed or took too long.
std::optional<std::string> evaluate(WebKitWebView* view, const std::string& script) {
  // Two fields, because "answered with nothing" and "not answered yet" must differ: done ends the
  // wait, json says whether there was a value.
  struct Answer {
    bool done = false;
    std::optional<std::string> json;
  } answer;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Answer*>(data);
        out->done = true;
        // Null when the script failed. done is already set by then, so evaluate returns at once
        // with nothing instead of waiting for its limit.
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value == nullptr) return;
        char* text = jsc_value_to_json(value, 0);
        if (text != nullptr) out->json = text;
        g_free(text);
        g_object_unref(value);
      },
      &answer);
  if (!pump_until([&] { return answer.done; })) return std::nullopt;
  return answer.json;
}

// Polls the script until it answers `want`.
bool page_says(GtkWindow* window, const std::string& script, const std::string& want) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Looked up anew in each round. A window without a web view ends the wait at once, while a
    // failed script is just an answer that does not match yet.
    WebKitWebView* view = view_of(window);
    if (view == nullptr) return false;
    if (evaluate(view, script) == want) return true;
    // A pause of 20 ms that keeps the main loop turning; a plain sleep would hold up the GTK
    // events the window and its page wait for.
    pump_until([start = std::chrono::steady_clock::now()] { return std::chrono::steady_clock::now() - start > 20ms; });
  }
  return false;
}

// A real shell and core in this process, with the tray and the taskbar replaced by recorders. The
// core and the data folder live for the whole test, while start() and stop() replace the shell and
// the rules to play a restart.
class WindowRulesGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr) return;
    // gtk_init_check reports a display it cannot open, where gtk_init would end the whole test
    // program.
    gtk_ready_ = gtk_init_check(nullptr, nullptr) != FALSE;
  }

  void SetUp() override {
    if (!gtk_ready_) GTEST_SKIP() << "no display: run under xvfb-run -a (scripts/test does)";
    // The environment overrides are fixture members and so already in place here; the core must
    // not be loaded before them, or it would look at the user's own folders.
    core_ = launcher::load_core();
    start();
  }

  void TearDown() override {
    // GoogleTest runs TearDown after a skipped SetUp too, and then there is neither a core nor a
    // shell.
    if (!gtk_ready_) return;
    // A failed check can leave a test with moving or running still set; the flags are cleared
    // before the window is taken down.
    if (core_) core_->busy.with([](core::BusyFlags& flags) { flags = {}; });
    stop();
  }

  // A fresh shell and rules, as a new start of the launcher would have.
  void start() {
    shell_ = std::make_unique<Shell>(ShellOptions{}, core_);
    // New records for each start, so counts begin at zero again after a restart.
    tray_ = std::make_shared<TrayLog>();
    sent_ = std::make_shared<std::vector<core::TaskbarProgress>>();
    WindowRulesOptions options;
    options.tray = std::make_unique<RecordingTray>(tray_);
    options.taskbar = std::make_unique<RecordingTaskbar>(sent_);
    options.show_delay = 50ms;  // the page's own show is not waited for here
    rules_ = install_window_rules(*shell_, *core_, std::move(options));
  }

  void stop() {
    // The rules were installed on this shell, so they are let go first. The drain after the
    // window's end lets queued GTK work finish while the shell still exists.
    rules_.reset();
    if (shell_) shell_->destroy_main_window();
    pump_until([] { return true; });
    shell_.reset();
  }

  GtkWindow* open_window() {
    shell_->build_main_window();
    GtkWindow* window = shell_->main_window();
    // EXPECT and not ASSERT, because this function returns a value and ASSERT would need a void
    // one. Callers therefore check the pointer again before using it.
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(pump_until([&] { return window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window)); }))
        << "the window never showed itself";
    return window;
  }

  void wait_for_page(GtkWindow* window) {
    // about:blank is complete too, before the page's own load starts.
    ASSERT_TRUE(page_says(window, "location.href + ' ' + document.readyState", "\"tesk://app/index.html complete\""));
  }

  [[nodiscard]] std::filesystem::path placement_file() const { return dir_.path() / "config/LauncherWindow.json"; }

  // Must stay the first member: the overrides below read its path when they are initialised, and
  // as the first it is also destroyed last.
  TempDir dir_;
  ScopedEnv data_root_{"TESK_DATA_ROOT", dir_.path().c_str()};
  ScopedEnv home_{"HOME", dir_.path().c_str()};
  ScopedEnv gsettings_{"GSETTINGS_BACKEND", "memory"};
  std::shared_ptr<core::Core> core_;
  std::unique_ptr<Shell> shell_;
  std::shared_ptr<WindowRules> rules_;
  std::shared_ptr<TrayLog> tray_;
  std::shared_ptr<std::vector<core::TaskbarProgress>> sent_;
  static bool gtk_ready_;
};
bool WindowRulesGui::gtk_ready_ = false;

TEST_F(WindowRulesGui, PlacementSurvivesACloseAndARestart) {
  GtkWindow* window = open_window();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(gtk_window_get_icon_list(window), nullptr);

  // Move and resize are requests to the X server. The rules learn the result from later events, so
  // the recorded place is polled and not read right away.
  gtk_window_move(window, 130, 90);
  gtk_window_resize(window, 1100, 700);
  const core::Placement moved{130, 90, 1100, 700, false};
  ASSERT_TRUE(pump_until([&] { return rules_->placement().current() == moved; }))
      << "recorded: " << core::placement_to_json(rules_->placement().current().value_or(core::Placement{}));

  gtk_window_close(window);
  ASSERT_TRUE(pump_until([&] { return !shell_->main_window_exists(); }));
  // The text is compared byte for byte: x and y are written as integers, width and height as
  // fractions, hence 1100.0.
  EXPECT_EQ(test::read_file(placement_file()), R"({"x":130,"y":90,"width":1100.0,"height":700.0,"maximized":false})");

  stop();
  start();
  window = open_window();
  ASSERT_NE(window, nullptr);
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Position and size need not arrive together, so all four must match in the same round. The
  // variables stand outside the lambda so that a failure prints the last values seen.
  ASSERT_TRUE(pump_until([&] {
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    return x == 130 && y == 90 && width == 1100 && height == 700;
  })) << x
      << "," << y << " " << width << "x" << height;
}

TEST_F(WindowRulesGui, CloseWhileMovingIsRefusedAndThePageHearsIt) {
  GtkWindow* window = open_window();
  ASSERT_NE(window, nullptr);
  wait_for_page(window);
  // The script ends in true so that it has a value: evaluate answers nothing for a script that
  // failed, and the listener would then be missing.
  ASSERT_TRUE(evaluate(view_of(window), R"(window.__blocked = [];
      addEventListener("tesk:close-blocked", (e) => window.__blocked.push(e.detail)); true)"));

  core_->busy.with([](core::BusyFlags& flags) { flags.moving = true; });
  gtk_window_close(window);
  // One event with no detail gives [null]; two would give [null,null] and fail. Waiting for it
  // also shows that the close was handled, so the checks below see its outcome and not the time
  // before it.
  EXPECT_TRUE(page_says(window, "window.__blocked", "[null]"));
  EXPECT_TRUE(shell_->main_window_exists());
  EXPECT_FALSE(std::filesystem::exists(placement_file()));
  EXPECT_FALSE(core_->exitAfterGame);

  // Once the move is over the same close goes ahead.
  core_->busy.with([](core::BusyFlags& flags) { flags.moving = false; });
  gtk_window_close(window);
  EXPECT_TRUE(pump_until([&] { return !shell_->main_window_exists(); }));
  EXPECT_TRUE(std::filesystem::exists(placement_file()));
}

TEST_F(WindowRulesGui, CloseWhileTheGameRunsKeepsATrayAndBringBackRebuildsTheWindow) {
  // Set before the close, since the tray labels checked below are expected in this language.
  core_->config.with([](core::Config& config) { config.language = "ja_jp"; });
  GtkWindow* window = open_window();
  ASSERT_NE(window, nullptr);

  core_->busy.with([](core::BusyFlags& flags) { flags.running = true; });
  gtk_window_close(window);
  ASSERT_TRUE(pump_until([&] { return !shell_->main_window_exists(); }));
  EXPECT_TRUE(tray_->up);
  EXPECT_EQ(tray_->menu.id, "tesk");
  EXPECT_EQ(tray_->menu.tooltip, "Tesk Launcher");
  EXPECT_EQ(tray_->menu.show_label, "ランチャーを表示");
  EXPECT_EQ(tray_->menu.quit_label, "ランチャーを終了");
  EXPECT_TRUE(core_->exitAfterGame);
  EXPECT_TRUE(std::filesystem::exists(placement_file()));

  // The exit that followed the last window was refused: the loop still runs
  // until something asks it to end.
  g_timeout_add(
      100,
      +[](gpointer shell) -> gboolean {
        static_cast<Shell*>(shell)->quit(42);
        return G_SOURCE_REMOVE;
      },
      shell_.get());
  // The 42 comes from the timer above. Had the closed window ended the loop, run() would come back
  // early with another code.
  EXPECT_EQ(shell_->run(), 42);

  // "Show" in the tray: a new window, with the page booting again.
  tray_->menu.on_show();
  // Both halves are awaited, since the new window and the end of the tray need not come in the
  // same turn of the loop.
  ASSERT_TRUE(pump_until([&] { return shell_->main_window_exists() && !tray_->up; }));
  EXPECT_FALSE(core_->exitAfterGame);
  EXPECT_EQ(tray_->removed, 1);
  // The old pointer belonged to the destroyed window and must not be used any more.
  window = shell_->main_window();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  wait_for_page(window);
  EXPECT_EQ(evaluate(view_of(window), "location.href"), "\"tesk://app/index.html\"");

  // A second bring-back finds the window and only brings it forward.
  rules_->spawn_bring_back();
  // The script itself says nothing; its round trip through the page turns the main loop, so the
  // bring-back has had its turn before the window pointers are compared.
  EXPECT_TRUE(page_says(window, "true", "true"));
  EXPECT_EQ(shell_->main_window(), window);
}

TEST_F(WindowRulesGui, TaskbarProgressNeedsTheWindowAndReachesARebuiltOne) {
  rules_->taskbar_progress({State::Normal, 40});  // no window yet: nothing
  GtkWindow* window = open_window();
  ASSERT_NE(window, nullptr);
  rules_->taskbar_progress({State::Normal, 40});
  rules_->taskbar_progress({State::Normal, 40});
  // Three calls, one entry: the call without a window left nothing behind, and the repeated 40 was
  // held back as unchanged.
  EXPECT_EQ(*sent_, (std::vector<core::TaskbarProgress>{{State::Normal, 40}}));

  shell_->destroy_main_window();
  // A rebuilt window knows nothing of the old progress. The reset makes the rules forget the last
  // value, so the same 40 goes out a second time instead of being held back as a repeat.
  rules_->reset_taskbar_cache();
  window = open_window();
  ASSERT_NE(window, nullptr);
  rules_->taskbar_progress({State::Normal, 40});
  EXPECT_EQ(sent_->size(), 2u);
}

// Under a window manager the window comes back where the player left it,
// whichever way it went away, and the file keeps that place. GTK forgets the
// place of a window it unmaps and reads a hidden one as 0,0.
TEST_F(WindowRulesGui, PlacementSurvivesHidingAndTheTrayUnderAWindowManager) {
  // Lives until the end of the test body, so the manager sees each of the ways below; it ends
  // before TearDown takes the window down.
  const test::WindowManager manager;
  ASSERT_EQ(manager.failure(), "");
  const core::Placement left{130, 90, 1100, 700, false};
  const auto from_tray = [&](GtkWindow*) { tray_->menu.on_show(); };
  // The ways a window can go and come back. rebuilt tells whether it is destroyed in between:
  // hiding and minimizing keep the same GtkWindow, the last two build a new one.
  const struct {
    const char* name;
    std::function<void(GtkWindow*)> send_away;
    std::function<void(GtkWindow*)> bring_back;
    bool rebuilt;
  } ways[] = {
      {"hidden and shown", [](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); },
       [](GtkWindow* window) { gtk_window_present(window); }, false},
      {"minimized and brought back", [](GtkWindow* window) { gtk_window_iconify(window); },
       [&](GtkWindow*) { rules_->spawn_bring_back(); }, false},
      {"closed while the game runs",
       [&](GtkWindow* window) {
         core_->busy.with([](core::BusyFlags& flags) { flags.running = true; });
         gtk_window_close(window);
       },
       from_tray, true},
      {"taken away for the game", [&](GtkWindow*) { EXPECT_TRUE(rules_->leave_for_game([] { return true; })); },
       from_tray, true},
  };
  // Lets the main loop run for a fixed 300 ms. The place is already right before the window goes,
  // so polling for it would succeed at once and miss a late event that overwrites it.
  const auto settle = [] {
    pump_until([start = std::chrono::steady_clock::now()] { return std::chrono::steady_clock::now() - start > 300ms; });
  };
  const auto remembered = [&] {
    return core::placement_to_json(rules_->placement().current().value_or(core::Placement{}));
  };
  GtkWindow* window = open_window();
  ASSERT_NE(window, nullptr);
  gtk_window_move(window, left.x, left.y);
  gtk_window_resize(window, static_cast<int>(left.width), static_cast<int>(left.height));
  ASSERT_TRUE(pump_until([&] { return rules_->placement().current() == left; })) << remembered();
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    way.send_away(window);
    if (way.rebuilt) {
      ASSERT_TRUE(pump_until([&] { return !shell_->main_window_exists(); }));
    }
    settle();
    EXPECT_EQ(rules_->placement().current(), left) << remembered();

    way.bring_back(window);
    ASSERT_TRUE(pump_until([&] { return shell_->main_window_exists(); }));
    // Fetched again in each round, because after a rebuilt way the pointer from before is gone;
    // the next way starts from this window.
    window = shell_->main_window();
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    int x = 0;
    int y = 0;
    EXPECT_TRUE(pump_until([&] {
      gtk_window_get_position(window, &x, &y);
      return x == left.x && y == left.y;
    })) << x
        << "," << y;
    settle();
    EXPECT_EQ(rules_->placement().current(), left) << remembered();
    // Hiding or minimizing does not close the window, so the file is written here explicitly and
    // compared for each way alike.
    rules_->save_placement();
    EXPECT_EQ(test::read_file(placement_file()), core::placement_to_json(left));
    // The way that closes during a game sets running; cleared here so that the next one starts
    // from an idle launcher.
    core_->busy.with([](core::BusyFlags& flags) { flags = {}; });
  }
  // The screen as the player sees it back from the tray, for a look.
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* screen = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  ASSERT_NE(screen, nullptr);
  std::filesystem::create_directories(TESK_SCREENSHOT_DIR);
  // TESK_SCREENSHOT_DIR must be a string literal, as it is joined with the file name at compile
  // time.
  EXPECT_TRUE(gdk_pixbuf_save(screen, TESK_SCREENSHOT_DIR "/window-back-from-tray.png", "png", nullptr, nullptr));
  g_object_unref(screen);
}

// The real indicator under bare Xvfb: no host shows it, but it comes up and
// goes down without harm, and its icon file is where it was named from.
TEST_F(WindowRulesGui, DesktopTrayComesUpAndGoesDown) {
  auto tray = make_desktop_tray();
  int shown = 0;
  auto created = tray->create({"tesk", "Tesk Launcher", "Show launcher", "Quit launcher", [&] { ++shown; }, {}});
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_TRUE(tray->exists());
  EXPECT_TRUE(tray->create({}).has_value());  // already up: nothing new
  // Sizes are compared here; that the embedded bytes equal the icon in the source tree is checked
  // by the AppIcon test.
  EXPECT_EQ(test::read_file(dir_.path() / "cache/tray/tesk-launcher.png").size(), app_icon_png().size());
  // One drain between up and down, so the indicator's queued work runs while it exists.
  pump_until([] { return true; });
  tray->remove();
  EXPECT_FALSE(tray->exists());
  EXPECT_EQ(shown, 0);
}

TEST(AppIcon, EmbeddedBytesAreTheFileInApp) {
  const auto bytes = app_icon_png();
  const std::string embedded(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  EXPECT_EQ(embedded, test::read_file(std::filesystem::path(TESK_SOURCE_DIR) / "app/icon.png"))
      << "run tools/make_app_icon.py";
}

TEST(LauncherEntry, UpdatesPerState) {
  // None and Indeterminate ignore the 70 and give 0; they differ in the second field.
  EXPECT_EQ(launcher_entry_update({State::None, 70}), (LauncherEntryUpdate{0, false, false}));
  EXPECT_EQ(launcher_entry_update({State::Indeterminate, 70}), (LauncherEntryUpdate{0, true, false}));
  EXPECT_EQ(launcher_entry_update({State::Normal, 25}), (LauncherEntryUpdate{0.25, true, false}));
  // Percent becomes a fraction capped at 1: 25 gives 0.25, 250 gives 1 and not 2.5.
  EXPECT_EQ(launcher_entry_update({State::Normal, 250}), (LauncherEntryUpdate{1, true, false}));
  // An error gives a full 1 even at 0 percent, and is the one state here that sets the last field.
  EXPECT_EQ(launcher_entry_update({State::Error, 0}), (LauncherEntryUpdate{1, true, true}));
}

}  // namespace
}  // namespace tesk::shell
