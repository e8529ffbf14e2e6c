/*
 * Ties a timer and two load signals to a web view, so that a load which fails or gets no answer in
 * time leads to a single callback. The start of a load arms the timer; a commit, a finish, a
 * failure or a cancellation disarms it. Timeouts and real failures both go through report(), which
 * keeps the first reason and calls back from an idle source. The state hangs on the view and is
 * freed with it.
 */
#include "shell/page_load_watch.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

namespace tesk::shell {
namespace {

struct Watch {
  WebKitWebView* view = nullptr;  // cleared by GObject when the view goes
  std::chrono::milliseconds limit;
  std::function<void(const std::string&)> failed;
  unsigned timer = 0;
  unsigned report = 0;
  bool reported = false;
  std::string reason;
};

void stop_timer(Watch& watch) {
  if (watch.timer != 0) g_source_remove(std::exchange(watch.timer, 0));
}

void report(Watch& watch, std::string reason) {
  stop_timer(watch);
  // The flag is not cleared again, so a timeout or failure of a later load is dropped.
  if (watch.reported) return;
  watch.reported = true;
  watch.reason = std::move(reason);
  watch.report = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<Watch*>(data);
        self->report = 0;
        if (self->view != nullptr && self->failed) self->failed(self->reason);
        return G_SOURCE_REMOVE;
      },
      &watch);
}

// Cancelled by the launcher's own navigation rules, a new load, or the player.
bool is_cancellation(const GError* error) {
  // A missing error counts as a cancellation, which lets on_load_failed read error->message
  // without a null check of its own.
  return error == nullptr || error->domain == WEBKIT_POLICY_ERROR ||
         g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) != FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, Watch* watch) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // A load that starts while another still waits gets the full limit anew, and one timer at
      // most is pending.
      stop_timer(*watch);
      watch->timer = g_timeout_add_full(
          G_PRIORITY_DEFAULT, static_cast<guint>(watch->limit.count()),
          +[](gpointer data) -> gboolean {
            auto* self = static_cast<Watch*>(data);
            // The source ends by its return value; with the id still set, report() would remove it
            // a second time through stop_timer.
            self->timer = 0;
            report(*self, "no answer from the site");
            return G_SOURCE_REMOVE;
          },
          watch, nullptr);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:  // the site answered: its page shows
    case WEBKIT_LOAD_FINISHED:
      stop_timer(*watch);
      break;
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, Watch* watch) {
  if (is_cancellation(error)) {
    stop_timer(*watch);
    return FALSE;
  }
  report(*watch, error->message != nullptr ? error->message : "the page could not be loaded");
  return TRUE;  // no engine error page: the window goes
}

void free_watch(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  stop_timer(*watch);
  // A queued idle call still holds a pointer to this watch, so it must go before the delete.
  if (watch->report != 0) g_source_remove(watch->report);
  delete watch;
}

}  // namespace

void watch_page_load(WebKitWebView* view, std::chrono::milliseconds limit,
                     std::function<void(const std::string& reason)> failed) {
  auto* watch = new Watch{.view = view, .limit = limit, .failed = std::move(failed), .reason = {}};
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&watch->view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), watch);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), watch);
  // Freed with the view; the signal handlers go with it.
  g_object_set_data_full(G_OBJECT(view), "tesk-page-load-watch", watch, free_watch);
}

}  // namespace tesk::shell
