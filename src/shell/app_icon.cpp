/*
 * Decodes the embedded PNG anew on each call and derives the default icon and the window's own
 * scaled icons from that one picture.
 */
#include "shell/app_icon.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace tesk::shell {
namespace {

constexpr int kSmallIcon = 16;
constexpr int kBigIcon = 24;

GdkPixbuf* decode_icon() {
  const auto bytes = app_icon_png();
  // The null destroy notify leaves the bytes borrowed, neither copied nor freed.
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  return pixbuf;
}

}  // namespace

void set_window_icons(GtkWindow* window) {
  GdkPixbuf* full = decode_icon();
  if (full == nullptr) return;
  gtk_window_set_default_icon(full);
  if (window != nullptr) {
    // At scale 2 the icons become 32 and 48 px.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    GList* icons = nullptr;
    for (const int size : {kSmallIcon, kBigIcon}) {
      GdkPixbuf* icon = gdk_pixbuf_scale_simple(full, size * scale, size * scale, GDK_INTERP_HYPER);
      if (icon != nullptr) icons = g_list_append(icons, icon);
    }
    // Big screens and task switchers ask for more than 24 px: offer the mark too.
    icons = g_list_append(icons, g_object_ref(full));
    gtk_window_set_icon_list(window, icons);
    // Drops one reference per entry, including the extra one taken on the full picture, which
    // therefore stays valid until its own unref.
    g_list_free_full(icons, g_object_unref);
  }
  g_object_unref(full);
}

}  // namespace tesk::shell
