/*
 * Initialises GTK and returns false, instead of exiting, when no display opens.
 */
#include "platform/display.h"

#include <gtk/gtk.h>

namespace tesk::platform {

bool open_display() { return gtk_init_check(nullptr, nullptr) != FALSE; }

}  // namespace tesk::platform
