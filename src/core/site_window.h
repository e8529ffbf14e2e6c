#pragma once
// A window of the desktop that shows a foreign web site for the launcher: an
// initialization script of ours in its main frame, no bridge to the back end,
// and every navigation of its main frame put to the launcher first.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace tesk::core {

// How long a window of an outside site waits for the site's first answer
// before it gives up on it.
inline constexpr std::chrono::milliseconds kPageLoadLimit{30000};

enum class NavigationVerdict {
  Allow,
  Cancel,
  // Another site: cancelled and, when the main frame goes there, opened in the
  // default browser. Frames inside the page may load it.
  Foreign,
};

struct SiteWindowPlan {
  std::string label;
  std::string url;
  std::string title;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  std::string init_script;  // main frame only, before the page's own scripts
  // Asked before each navigation, on the desktop's thread; never waits.
  std::function<NavigationVerdict(const std::string& address)> navigate;
  // An address the window will not load itself: a new window the page asked
  // for (always refused) or a Foreign main-frame navigation; the default
  // browser may show it.
  std::function<void(const std::string& address)> outside;
  // The player asked to close the window, or it is gone.
  std::function<void()> closing;
  // The site could not be shown (no network, or no answer within
  // load_limit): the window closes after this, with the engine's reason.
  std::function<void(const std::string& reason)> failed;
  std::chrono::milliseconds load_limit = kPageLoadLimit;
};

// Callable from any thread; each call is carried out on the desktop's thread.
class SiteWindows {
 public:
  virtual ~SiteWindows() = default;
  [[nodiscard]] virtual bool exists(const std::string& label) = 0;
  virtual void focus(const std::string& label) = 0;
  // The error is the desktop's reason.
  [[nodiscard]] virtual std::expected<void, std::string> build(SiteWindowPlan plan) = 0;
  virtual void destroy(const std::string& label) = 0;
};

}  // namespace tesk::core
