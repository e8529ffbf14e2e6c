#pragma once
// Windows that show a page from outside the launcher, such as the Microsoft
// sign-in. Each has its own web view in a throwaway web context: no bridge to
// the back end, no app pages, nothing kept once it closes. Main thread only.

#include <expected>
#include <functional>
#include <map>
#include <string>

#include "core/app_handle.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace tesk::shell {

class OutsideWindows {
 public:
  // parent: the window they are centred on, when there is one.
  explicit OutsideWindows(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}
  ~OutsideWindows();
  OutsideWindows(const OutsideWindows&) = delete;
  OutsideWindows& operator=(const OutsideWindows&) = delete;

  // Shows the window, replacing one with the same label. gone runs once when
  // it is destroyed, whether the player closed it or close() did.
  [[nodiscard]] std::expected<void, std::string> open(const core::OutsidePageWindow& request,
                                                      std::function<void()> gone);
  void close(const std::string& label);
  [[nodiscard]] bool is_open(const std::string& label) const { return windows_.contains(label); }

 private:
  struct Entry;
  static void on_destroy(GtkWidget* widget, Entry* entry);

  std::function<GtkWindow*()> parent_;
  std::map<std::string, GtkWidget*> windows_;
};

}  // namespace tesk::shell
