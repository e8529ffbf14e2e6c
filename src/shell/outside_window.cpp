#include "shell/outside_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

#include "shell/page_load_watch.h"

namespace tesk::shell {

struct OutsideWindows::Entry {
  OutsideWindows* owner;
  std::string label;
  std::function<void()> gone;
};

void OutsideWindows::on_destroy(GtkWidget* widget, Entry* entry) {
  const auto found = entry->owner->windows_.find(entry->label);
  if (found != entry->owner->windows_.end() && found->second == widget) entry->owner->windows_.erase(found);
  auto gone = std::move(entry->gone);
  delete entry;
  if (gone) gone();
}

std::expected<void, std::string> OutsideWindows::open(const core::OutsidePageWindow& request,
                                                      std::function<void()> gone) {
  close(request.label);

  // Its own context: cookies and storage of the outside site live in memory
  // and end with the window; the app scheme and the bridge are not there.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (context == nullptr) return std::unexpected(std::string("cannot create a web context"));
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_object_unref(context);  // the view holds it
  if (view == nullptr) return std::unexpected(std::string("cannot create a web view"));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), request.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), request.width, request.height);
  if (GtkWindow* parent = parent_ ? parent_() : nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);

  auto* entry = new Entry{this, request.label, std::move(gone)};
  g_signal_connect(window, "destroy", G_CALLBACK(&OutsideWindows::on_destroy), entry);
  windows_[request.label] = window;

  // A page that cannot be shown closes its window; the caller says why.
  watch_page_load(WEBKIT_WEB_VIEW(view), request.load_limit,
                  [this, label = request.label, window, failed = request.failed](const std::string& reason) {
                    const auto found = windows_.find(label);
                    if (found == windows_.end() || found->second != window) return;
                    if (failed) failed(reason);
                    close(label);
                  });
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), request.url.c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return {};
}

void OutsideWindows::close(const std::string& label) {
  const auto found = windows_.find(label);
  if (found == windows_.end()) return;
  gtk_widget_destroy(found->second);  // on_destroy drops the entry
}

OutsideWindows::~OutsideWindows() {
  // A sign-in still waiting on one of them hears that it went.
  while (!windows_.empty()) {
    GtkWidget* window = windows_.begin()->second;
    gtk_widget_destroy(window);
    if (!windows_.empty() && windows_.begin()->second == window) windows_.erase(windows_.begin());
  }
}

}  // namespace tesk::shell
