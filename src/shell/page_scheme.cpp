/*
 * Answers requests to the page's own scheme. on_request checks the origin, lets route_for split
 * the path, and then either serves an embedded file or passes a POST on to the command or window
 * handler. The answers given here go through finish_request, which sets status, type, policy and
 * cache headers in one place; handlers use it too and may do so after on_request has returned.
 */
#include "shell/page_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "page/embedded_files.h"

namespace tesk::shell {
namespace {

constexpr std::string_view kCommandPrefix = "/_cmd/";
constexpr std::string_view kText = "text/plain; charset=utf-8";

void free_string(gpointer data) { delete static_cast<std::string*>(data); }

bool is_post(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method != nullptr && std::string_view(method) == "POST";
}

// The path still has its leading slash, as route_for passes file paths on uncut: "/index.html" is
// looked up as such.
void serve_file(WebKitURISchemeRequest* request, std::string_view path) {
  const auto* file = page::find_embedded_file(path);
  if (file == nullptr) {
    finish_request(request, 404, kText, "no such file: " + std::string(path));
    return;
  }
  finish_request(request, 200, file->content_type, page::embedded_file_bytes(*file));
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handlers = *static_cast<const SchemeHandlers*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_app_url(uri)) {
    finish_request(request, 404, kText, "unknown host");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // A missing path is treated as "/", which is a file route and so ends in a lookup, not in a
  // handler.
  const Route route = route_for(raw_path != nullptr ? raw_path : "/");
  if (route.kind == RouteKind::File) {
    serve_file(request, route.rest);
    return;
  }
  // Commands and window operations change state: a plain load must not reach them.
  if (!is_post(request)) {
    finish_request(request, 405, kText, "POST only");
    return;
  }
  if (route.kind == RouteKind::Command)
    handlers.command(request);
  else
    handlers.window(request, route.rest);
}

}  // namespace

bool is_app_url(std::string_view url) { return url.starts_with(kAppOrigin); }

// "/_cmd/save" gives Command with "save", "/_cmd/" gives Command with an empty rest, and "/_cmd"
// is a file path. The rest is a view into the argument, so it must not outlive the string behind
// it.
Route route_for(std::string_view path) {
  if (path.starts_with(kCommandPrefix)) return {RouteKind::Command, path.substr(kCommandPrefix.size())};
  if (path.starts_with(kWindowPathPrefix)) return {RouteKind::Window, path.substr(kWindowPathPrefix.size())};
  return {RouteKind::File, path};
}

void register_page_scheme(WebKitWebContext* context, const SchemeHandlers& handlers) {
  const std::string scheme(kPageScheme);
  // Only the address of the handlers is stored. The cast just fits the C signature: on_request
  // reads them as const again.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_request, const_cast<SchemeHandlers*>(&handlers),
                                         nullptr);
  // Secure: crypto.randomUUID and the async clipboard need a secure context.
  // CORS-enabled: module scripts and fetch from the page's own origin.
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body) {
  // The body moves into a heap string because WebKit may read the stream after this function
  // returns. The GBytes owns that string and frees it through free_string when its last reference
  // goes.
  auto* owned = new std::string(std::move(body));
  const auto size = static_cast<gint64>(owned->size());
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(), &free_string, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  // A string_view need not end in a null byte, which the C calls below rely on.
  const std::string type(content_type);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Also as a header, or the page's fetch cannot read it.
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(page::content_security_policy()).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers over

  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace tesk::shell
