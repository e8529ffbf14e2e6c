// Window "main" before it is shown: the page lays out its first frame while
// the window is still hidden, so the view must already have the window's size.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include "shell/gobject_ref.h"
#include "shell/main_window.h"

namespace tesk::shell {
namespace {

TEST(MainWindowHidden, TheViewHasTheWindowsSizeBeforeTheWindowShows) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) GTEST_SKIP() << "no display";
  const auto context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
  const auto content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  MainWindow main(MainWindowSetup{context.get(), content.get(), false}, MainWindowHooks{});
  // A remembered size, as the placement gives it before the page loads.
  gtk_window_resize(main.window(), 1200, 700);
  main.load_page();

  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(main.window())));
  EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(main.view())), 1200);
  EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(main.view())), 700);
}

}  // namespace
}  // namespace tesk::shell
