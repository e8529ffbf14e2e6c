#include "shell/site_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

#include "shell/page_load_watch.h"

namespace tesk::shell {

struct SiteWindowHost::Entry {
  SiteWindowHost* owner;
  core::SiteWindowPlan plan;
  GtkWidget* view = nullptr;
};

namespace {

using Entry = SiteWindowHost::Entry;

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// WebKit asks for the main frame and for frames inside the page alike, and
// does not say which at this point. Foreign addresses are therefore let
// through here and judged on their response, where the main frame is known:
// a frame of the page (a captcha, say) may load another site, the window
// itself never shows one.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, Entry* entry) {
  const auto& plan = entry->plan;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const auto verdict = plan.navigate(request_uri(webkit_navigation_action_get_request(action)));
      if (verdict == core::NavigationVerdict::Cancel) {
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string uri = request_uri(webkit_navigation_action_get_request(action));
      webkit_policy_decision_ignore(decision);
      if (plan.outside) plan.outside(uri);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
      if (plan.navigate(uri) != core::NavigationVerdict::Foreign) return FALSE;
      webkit_policy_decision_ignore(decision);
      if (plan.outside) plan.outside(uri);
      return TRUE;
    }
  }
  return FALSE;
}

// A new web view is never handed out; the new-window decision already sent its address on.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, Entry*) { return nullptr; }

gboolean on_delete(GtkWidget*, GdkEvent*, Entry* entry) {
  if (entry->plan.closing) entry->plan.closing();
  return FALSE;  // the close goes ahead
}

}  // namespace

void SiteWindowHost::on_destroy(GtkWidget* widget, Entry* entry) {
  auto& windows = entry->owner->windows_;
  const auto found = windows.find(entry->plan.label);
  if (found != windows.end() && found->second == widget) windows.erase(found);
  g_signal_handlers_disconnect_by_data(entry->view, entry);
  if (entry->plan.closing) entry->plan.closing();
  delete entry;  // with it the handlers, which tells the waiting call the window is gone
}

std::expected<void, std::string> SiteWindowHost::build(core::SiteWindowPlan plan, GtkWindow* parent) {
  if (windows_.contains(plan.label)) return std::unexpected(std::string("a window with this label is open"));
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (context == nullptr) return std::unexpected(std::string("cannot create a web context"));
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // Its own manager: the one script below, and no message handler at all.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(plan.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  if (view == nullptr) return std::unexpected(std::string("cannot create a web view"));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), plan.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), plan.width, plan.height);
  if (parent != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);

  const std::string label = plan.label;
  const std::string url = plan.url;
  auto* entry = new Entry{this, std::move(plan), view};
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), entry);
  g_signal_connect(view, "create", G_CALLBACK(on_create), entry);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), entry);
  g_signal_connect(window, "destroy", G_CALLBACK(&SiteWindowHost::on_destroy), entry);
  windows_[label] = window;

  // A site that cannot be shown closes its window; the caller says why.
  watch_page_load(WEBKIT_WEB_VIEW(view), entry->plan.load_limit,
                  [this, label, window, failed = entry->plan.failed](const std::string& reason) {
                    const auto found = windows_.find(label);
                    if (found == windows_.end() || found->second != window) return;
                    if (failed) failed(reason);
                    destroy(label);
                  });
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return {};
}

void SiteWindowHost::focus(const std::string& label) {
  const auto found = windows_.find(label);
  if (found != windows_.end()) gtk_window_present(GTK_WINDOW(found->second));
}

void SiteWindowHost::destroy(const std::string& label) {
  const auto found = windows_.find(label);
  if (found == windows_.end()) return;
  gtk_widget_destroy(found->second);  // on_destroy drops the entry
}

SiteWindowHost::~SiteWindowHost() {
  while (!windows_.empty()) {
    GtkWidget* window = windows_.begin()->second;
    gtk_widget_destroy(window);
    if (!windows_.empty() && windows_.begin()->second == window) windows_.erase(windows_.begin());
  }
}

}  // namespace tesk::shell
