#pragma once
// Watches the page of a window that shows an outside site: a main-frame load
// that fails (no network, a name that does not resolve, a refused
// connection, a bad certificate) or that gets no answer within the limit
// would leave the window blank or showing the engine's raw error page, and
// the launcher waiting on it. Main thread only.

#include <chrono>
#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace tesk::shell {

// From now on, the first load of view's main frame that fails, or that has
// not been answered `limit` after it started, calls failed once with the
// engine's reason. failed runs from the main loop, never inside the engine's
// signal, so it may destroy the window. A load the launcher or the player
// cancelled is no failure. The watch ends with the view.
void watch_page_load(WebKitWebView* view, std::chrono::milliseconds limit,
                     std::function<void(const std::string& reason)> failed);

}  // namespace tesk::shell
