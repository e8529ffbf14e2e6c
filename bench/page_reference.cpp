// The reference for the page benchmark: the least a GTK + WebKitGTK window can
// be, 1500 x 900 without decorations, showing a static page from memory and
// mapped at once. Ends on SIGTERM like the launcher. Given an address it shows
// that instead (the page as the test carrier serves it, say, to find out what
// of it keeps the web process busy). It picks the web view's renderer by the
// launcher's own rule, so both draw their frames the same way.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/web_renderer.h"

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
html,body{margin:0;height:100%;background:#10141c;color:#e8ecf2;font:16px sans-serif}
main{padding:48px}
h1{font-size:40px;margin:0 0 16px}
p{max-width:60ch;line-height:1.5}
</style></head><body><main>
<h1>Reference window</h1>
<p>A static page with some text, the least a web view in a window has to paint.</p>
<p>Nothing on it moves, so once it has painted the web process has nothing to do.</p>
</main></body></html>)";

}  // namespace

int main(int argc, char** argv) {
  tesk::shell::choose_web_renderer();
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Reference window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1500, 900);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  if (argc > 1)
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  else
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
