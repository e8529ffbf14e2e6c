#include "shell/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace tesk::test {
namespace {

using namespace std::chrono_literals;

// A manager that follows the desktop rules names its check window on the root.
// Asked of the server each time: GDK keeps its own answer for 15 s.
bool managed() {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  const bool found = status == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

// Keeps the main loop turning until the condition holds or 15 s went by.
bool pump_until(bool want) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (managed() != want) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

WindowManager::WindowManager() {
  gchar* argv[] = {const_cast<gchar*>("openbox"), const_cast<gchar*>("--sm-disable"), nullptr};
  GError* error = nullptr;
  if (g_spawn_async(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                    nullptr, nullptr, &pid_, &error) == FALSE) {
    failure_ = error != nullptr ? error->message : "openbox did not start";
    if (error != nullptr) g_error_free(error);
    pid_ = 0;
    return;
  }
  if (!pump_until(true)) failure_ = "openbox never took the display";
}

WindowManager::~WindowManager() {
  if (pid_ == 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  g_spawn_close_pid(pid_);
}

}  // namespace tesk::test
