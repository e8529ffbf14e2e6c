#include "platform/error_box.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace tesk::platform {

void error_box(std::string_view caption, std::string_view text) {
  const std::string title(caption);
  const std::string message(text);
  if (!gtk_init_check(nullptr, nullptr)) {
    // No display: the terminal or the journal is all there is.
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    std::fflush(stderr);
    return;
  }
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the window actually go away before the process ends.
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace tesk::platform
