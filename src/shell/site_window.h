#pragma once
// The windows that show a foreign web site for the launcher (the account
// binding on the maker's site). Each has its own throwaway web context and
// its own user-content manager holding only the launcher's initialization
// script: no bridge to the back end, no app pages. Main thread only.

#include <expected>
#include <map>
#include <string>

#include "core/site_window.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace tesk::shell {

class SiteWindowHost {
 public:
  SiteWindowHost() = default;
  ~SiteWindowHost();
  SiteWindowHost(const SiteWindowHost&) = delete;
  SiteWindowHost& operator=(const SiteWindowHost&) = delete;

  [[nodiscard]] bool exists(const std::string& label) const { return windows_.contains(label); }
  void focus(const std::string& label);
  [[nodiscard]] std::expected<void, std::string> build(core::SiteWindowPlan plan, GtkWindow* parent);
  void destroy(const std::string& label);

  struct Entry;

 private:
  static void on_destroy(GtkWidget* widget, Entry* entry);

  std::map<std::string, GtkWidget*> windows_;
};

}  // namespace tesk::shell
