#include "shell/main_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "shell/page_scheme.h"

namespace tesk::shell {
namespace {

// The stage's dark ground, under its photo (the page's #app background).
constexpr GdkRGBA kStageGround{0x0b / 255.0, 0x11 / 255.0, 0x0e / 255.0, 1.0};

GdkWindowEdge gdk_edge(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::North:
      return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::South:
      return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::East:
      return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::West:
      return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::NorthWest:
      return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::NorthEast:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::SouthWest:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeEdge::SouthEast:
    case ResizeEdge::None:
      break;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// Only the page's own origin is ever shown; anything else (a link, a dropped
// file that missed the drop zone, a script) is refused and opens nothing.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && is_app_url(uri)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // A blank window helps nobody: the page boots again and the next boot
  // carries the state.
  std::fprintf(stderr, "tesk: the page's web process %s; loading the page again\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ran out of memory");
  webkit_web_view_reload(view);
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

bool resizable_now(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr) return false;
  const auto state = gdk_window_get_state(surface);
  return (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)) == 0;
}

}  // namespace

MainWindow::MainWindow(const MainWindowSetup& setup, MainWindowHooks hooks)
    : hooks_(std::move(hooks)), automation_(setup.automation) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(window);
  gtk_window_set_title(window_, kMainWindowTitle);
  gtk_window_set_default_size(window_, kMainWindowWidth, kMainWindowHeight);
  GdkGeometry geometry{};
  geometry.min_width = kMainWindowMinWidth;
  geometry.min_height = kMainWindowMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_skip_taskbar_hint(window_, FALSE);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      // Under test the page's console goes to the log next to ours.
      "enable-write-console-messages-to-stdout", setup.automation ? TRUE : FALSE, nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context, "user-content-manager",
                                            setup.content, "settings", settings, "is-controlled-by-automation",
                                            setup.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  view_ = WEBKIT_WEB_VIEW(view);

  // Transparent corners only where a compositor blends them; elsewhere they
  // would show black, so the view is filled with the stage's dark ground,
  // which is also what shows for the moment before the page's first frame.
  GdkScreen* screen = gtk_widget_get_screen(window);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  if (rgba != nullptr && gdk_screen_is_composited(screen)) {
    gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  } else {
    webkit_web_view_set_background_color(view_, &kStageGround);
    // The window itself too: it is on screen a moment before the view draws,
    // and the theme would fill that moment with its light grey.
    GtkCssProvider* ground = gtk_css_provider_new();
    gtk_css_provider_load_from_data(ground, "window { background-color: #0b110e; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(ground),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(ground);
    // And the X server's own fill of the window, for the moment before GTK
    // first draws it, which would otherwise show black.
    g_signal_connect_after(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                             G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                             gdk_window_set_background_rgba(gtk_widget_get_window(widget), &kStageGround);
                             G_GNUC_END_IGNORE_DEPRECATIONS
                           }),
                           nullptr);
  }

  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(window, "delete-event", G_CALLBACK(&MainWindow::on_delete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(&MainWindow::on_destroy), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(&MainWindow::on_window_state), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(&MainWindow::on_configure), this);
  g_signal_connect(window, "map-event", G_CALLBACK(&MainWindow::on_map_change), this);
  g_signal_connect(window, "unmap-event", G_CALLBACK(&MainWindow::on_map_change), this);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(&MainWindow::on_active_change), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(&on_create), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&on_web_process_terminated), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
  // Ahead of the view's own handlers (these signals run the class handler
  // last), so the press is recorded even when the page consumes it.
  g_signal_connect(view, "button-press-event", G_CALLBACK(&MainWindow::on_button_press), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(&MainWindow::on_motion), this);
  g_signal_connect(view, "close", G_CALLBACK(&MainWindow::on_view_close), this);

  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);  // the window itself stays hidden until shown
}

MainWindow::~MainWindow() {
  if (window_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::load_page() {
  if (view_ == nullptr) return;
  size_hidden_view();
  webkit_web_view_load_uri(view_, std::string(kPageUrl).c_str());
}

void MainWindow::size_hidden_view() {
  // A window that was never shown has no size yet, so the page would lay out
  // its first frame for nothing and do it all again once the window maps:
  // the view gets the size the window is about to have.
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  GtkRequisition natural{};
  gtk_widget_get_preferred_size(GTK_WIDGET(window_), nullptr, &natural);
  GtkAllocation size{0, 0, std::max(width, natural.width), std::max(height, natural.height)};
  gtk_widget_size_allocate(GTK_WIDGET(window_), &size);
}

void MainWindow::destroy() {
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

int MainWindow::on_delete(GtkWidget*, void*, MainWindow* self) {
  const bool close = !self->hooks_.close_requested || self->hooks_.close_requested();
  return close ? FALSE : TRUE;
}

void MainWindow::on_destroy(GtkWidget* window, MainWindow* self) {
  // The widgets outlive this handler for a moment; none may call back into us.
  if (self->view_ != nullptr) g_signal_handlers_disconnect_by_data(self->view_, self);
  g_signal_handlers_disconnect_by_data(window, self);
  self->window_ = nullptr;
  self->view_ = nullptr;
  // The hook may delete this object: nothing of it is touched afterwards.
  const auto destroyed = self->hooks_.destroyed;
  if (destroyed) destroyed();
}

WindowState MainWindow::state() const {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* surface = gtk_widget_get_window(widget);
  // A window the desktop unmapped (a minimize, another workspace) is withdrawn
  // while GTK still counts it mapped.
  const bool shown = gtk_widget_get_mapped(widget) != FALSE && surface != nullptr &&
                     (gdk_window_get_state(surface) & GDK_WINDOW_STATE_WITHDRAWN) == 0;
  return {.maximized = gtk_window_is_maximized(window_) != FALSE,
          .minimized = iconified_,
          .focused = gtk_window_is_active(window_) != FALSE,
          .visible = shown};
}

void MainWindow::report_state(bool always) {
  if (window_ == nullptr || !hooks_.state_changed) return;
  const WindowState now = state();
  if (!always && last_state_ == now) return;
  last_state_ = now;
  hooks_.state_changed(now);
}

int MainWindow::on_window_state(GtkWidget*, void* event, MainWindow* self) {
  const auto* state = static_cast<GdkEventWindowState*>(event);
  self->iconified_ = (state->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  self->report_state(false);
  return FALSE;
}

int MainWindow::on_map_change(GtkWidget*, void*, MainWindow* self) {
  self->report_state(false);
  return FALSE;
}

void MainWindow::on_active_change(GtkWidget*, void*, MainWindow* self) { self->report_state(false); }

int MainWindow::on_configure(GtkWidget*, void* event, MainWindow* self) {
  const auto* configure = static_cast<GdkEventConfigure*>(event);
  // Moves configure too; the page only cares about its size.
  if (configure->width == self->last_width_ && configure->height == self->last_height_) return FALSE;
  self->last_width_ = configure->width;
  self->last_height_ = configure->height;
  self->report_state(true);
  return FALSE;
}

ResizeEdge MainWindow::edge_under(double x_root, double y_root) const {
  if (window_ == nullptr || !resizable_now(window_)) return ResizeEdge::None;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(surface, &origin_x, &origin_y);
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(window_));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(window_));
  return edge_at(x_root - origin_x, y_root - origin_y, width, height, kResizeZone);
}

void MainWindow::show_edge_cursor(ResizeEdge edge) {
  if (edge == cursor_edge_ || view_ == nullptr) return;
  cursor_edge_ = edge;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view_));
  if (surface == nullptr) return;
  if (edge == ResizeEdge::None) {
    // Back to the page's cursor, which it sets again on its next move.
    gdk_window_set_cursor(surface, nullptr);
    return;
  }
  GdkCursor* cursor =
      gdk_cursor_new_from_name(gdk_window_get_display(surface), std::string(edge_cursor_name(edge)).c_str());
  gdk_window_set_cursor(surface, cursor);
  if (cursor != nullptr) g_object_unref(cursor);
}

int MainWindow::on_button_press(GtkWidget*, void* event, MainWindow* self) {
  const auto* press = static_cast<GdkEventButton*>(event);
  if (press->type != GDK_BUTTON_PRESS) return FALSE;
  self->last_press_ = {press->button, press->x_root, press->y_root, press->time};
  const ResizeEdge edge =
      press->button == GDK_BUTTON_PRIMARY ? self->edge_under(press->x_root, press->y_root) : ResizeEdge::None;
  if (edge == ResizeEdge::None) return FALSE;
  gtk_window_begin_resize_drag(self->window_, gdk_edge(edge), static_cast<gint>(press->button),
                               static_cast<gint>(press->x_root), static_cast<gint>(press->y_root), press->time);
  return TRUE;
}

int MainWindow::on_motion(GtkWidget*, void* event, MainWindow* self) {
  const auto* motion = static_cast<GdkEventMotion*>(event);
  // A drag inside the page (a selection, a slider) keeps its cursor.
  if ((motion->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0) return FALSE;
  const ResizeEdge edge = self->edge_under(motion->x_root, motion->y_root);
  self->show_edge_cursor(edge);
  // The page does not see moves over the band, or it would put its cursor back.
  return edge == ResizeEdge::None ? FALSE : TRUE;
}

void MainWindow::on_view_close(WebKitWebView*, MainWindow* self) {
  // window.close() from the page does nothing; a test driver ending its
  // session closes the window the way the system would.
  if (self->automation_) self->destroy();
}

}  // namespace tesk::shell
