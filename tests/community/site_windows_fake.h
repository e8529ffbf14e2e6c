#pragma once
// Site windows without a desktop: the test plays the window, its page and the
// player, through the handlers the launcher gave the window.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/site_window.h"

namespace tesk::community {

class FakeSiteWindows final : public core::SiteWindows {
 public:
  bool exists(const std::string& label) override {
    const std::scoped_lock lock(mutex_);
    return window_ && window_->label == label;
  }
  void focus(const std::string& label) override {
    const std::scoped_lock lock(mutex_);
    focused.push_back(label);
  }
  std::expected<void, std::string> build(core::SiteWindowPlan plan) override {
    const std::scoped_lock lock(mutex_);
    if (failure) return std::unexpected(*failure);
    built.push_back(plan.url);
    scripts.push_back(plan.init_script);
    window_ = std::move(plan);
    changed_.notify_all();
    return {};
  }
  void destroy(const std::string& label) override {
    std::optional<core::SiteWindowPlan> gone;
    {
      const std::scoped_lock lock(mutex_);
      if (!window_ || window_->label != label) return;
      gone.swap(window_);
      destroyed.push_back(label);
      changed_.notify_all();
    }
    if (gone->closing) gone->closing();
  }

  // Waits until a window is open.
  bool wait_open() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return window_.has_value(); });
  }
  bool wait_gone() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !window_.has_value(); });
  }
  // The page goes to an address; the launcher's verdict.
  core::NavigationVerdict navigate(const std::string& address) {
    std::function<core::NavigationVerdict(const std::string&)> handler;
    {
      const std::scoped_lock lock(mutex_);
      if (window_) handler = window_->navigate;
    }
    return handler ? handler(address) : core::NavigationVerdict::Cancel;
  }
  // The player closes it: the close request, then the window goes with its handlers.
  void close_by_hand() {
    std::optional<core::SiteWindowPlan> gone;
    {
      const std::scoped_lock lock(mutex_);
      gone.swap(window_);
      changed_.notify_all();
    }
    if (gone && gone->closing) gone->closing();
  }
  std::string title() {
    const std::scoped_lock lock(mutex_);
    return window_ ? window_->title + " " + std::to_string(window_->width) + "x" + std::to_string(window_->height) : "";
  }

  std::optional<std::string> failure;
  std::vector<std::string> built;  // page addresses, in order
  std::vector<std::string> scripts;
  std::vector<std::string> focused;
  std::vector<std::string> destroyed;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<core::SiteWindowPlan> window_;
};

}  // namespace tesk::community
