#pragma once
// Window "main": a frameless GTK window holding the one web view of the page.
// Created hidden; navigation never leaves the page's origin and the page can
// open no window of its own.

#include <functional>
#include <optional>

#include "shell/window_ops.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tesk::shell {

inline constexpr const char* kMainWindowTitle = "Tesk Launcher";
inline constexpr int kMainWindowWidth = 1500;
inline constexpr int kMainWindowHeight = 900;
inline constexpr int kMainWindowMinWidth = 1000;
inline constexpr int kMainWindowMinHeight = 600;
// The band along the frameless window's sides where a press resizes it.
inline constexpr int kResizeZone = 6;

struct MainWindowSetup {
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool automation = false;
};

struct MainWindowHooks {
  std::function<bool()> close_requested;  // false keeps the window open
  // After the window went (by whatever path); may delete the MainWindow.
  std::function<void()> destroyed;
  // Maximize, minimize, focus and visibility changes, and resizes.
  std::function<void(const WindowState& state)> state_changed;
};

class MainWindow {
 public:
  MainWindow(const MainWindowSetup& setup, MainWindowHooks hooks);
  // Destroys a window that is still there without running the hooks.
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  [[nodiscard]] GtkWindow* window() const { return window_; }
  [[nodiscard]] WebKitWebView* view() const { return view_; }
  [[nodiscard]] const ButtonPress& last_press() const { return last_press_; }

  void load_page();
  // Destroys the window; the destroyed hook runs.
  void destroy();

 private:
  void size_hidden_view();
  static int on_delete(GtkWidget*, void* event, MainWindow* self);
  static void on_destroy(GtkWidget*, MainWindow* self);
  static int on_window_state(GtkWidget*, void* event, MainWindow* self);
  static int on_configure(GtkWidget*, void* event, MainWindow* self);
  static int on_map_change(GtkWidget*, void* event, MainWindow* self);
  static void on_active_change(GtkWidget*, void* spec, MainWindow* self);
  [[nodiscard]] WindowState state() const;
  // Tells the hook when the state differs from the one told last, or always.
  void report_state(bool always);
  static int on_button_press(GtkWidget*, void* event, MainWindow* self);
  static int on_motion(GtkWidget*, void* event, MainWindow* self);
  static void on_view_close(WebKitWebView*, MainWindow* self);

  [[nodiscard]] ResizeEdge edge_under(double x_root, double y_root) const;
  void show_edge_cursor(ResizeEdge edge);

  MainWindowHooks hooks_;
  bool automation_ = false;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  ButtonPress last_press_;
  ResizeEdge cursor_edge_ = ResizeEdge::None;
  int last_width_ = 0;
  int last_height_ = 0;
  bool iconified_ = false;
  std::optional<WindowState> last_state_;
};

}  // namespace tesk::shell
