#pragma once
// The "tesk" scheme: the page's origin. "tesk://app/<file>" serves the built
// page from the executable, "tesk://app/_cmd/<name>" carries page commands and
// "tesk://app/_win/<op>" the page's window operations. Every answer carries the
// content security policy and "Cache-Control: no-store".

#include <functional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace tesk::shell {

inline constexpr std::string_view kPageScheme = "tesk";
inline constexpr std::string_view kAppOrigin = "tesk://app/";
inline constexpr std::string_view kPageUrl = "tesk://app/index.html";
inline constexpr std::string_view kWindowPathPrefix = "/_win/";

// Whether a URL belongs to the page's own origin.
[[nodiscard]] bool is_app_url(std::string_view url);

enum class RouteKind { File, Command, Window };
struct Route {
  RouteKind kind = RouteKind::File;
  std::string_view rest;  // the file path, the command name or the window op
};
// Where a request path of the app origin goes.
[[nodiscard]] Route route_for(std::string_view path);

// Handlers of the two non-file routes; each owns the request from the call on
// and must finish it (finish_request) or let it go.
struct SchemeHandlers {
  std::function<void(WebKitURISchemeRequest*)> command;
  std::function<void(WebKitURISchemeRequest*, std::string_view op)> window;
};

// Registers the scheme on the context as secure and CORS-enabled. The handlers
// must outlive the context.
void register_page_scheme(WebKitWebContext* context, const SchemeHandlers& handlers);

// Answers the request with the body (moved into the response without a copy).
void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body);

}  // namespace tesk::shell
