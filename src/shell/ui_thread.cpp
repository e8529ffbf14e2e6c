#include "shell/ui_thread.h"

#include <glib.h>

#include <utility>

namespace tesk::shell {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

void run_on_ui(std::function<void()> fn) {
  // An idle source rather than g_main_context_invoke: invoke runs at once when
  // called on the main thread, which would re-enter whatever is calling us.
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, new Task(std::move(fn)), &drop_task);
}

}  // namespace tesk::shell
