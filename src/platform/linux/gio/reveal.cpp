/*
 * Shows an item in the desktop's file manager, trying two routes in turn. The path is made
 * absolute, turned into a file URI and sent as a ShowItems call over a private session bus
 * connection. If that brings no reply, the default handler for the parent folder is launched,
 * without the item being selected. Errors of the first route are dropped; the caller hears of the
 * second's.
 */
#include "platform/reveal.h"

#include <gio/gio.h>

#include <system_error>

namespace tesk::platform {

namespace {

// Takes ownership of the error, so the text is copied out before the error is freed. Null is
// accepted.
std::string take_message(GError* error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

std::string file_uri(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri != nullptr ? uri : "";
  g_free(uri);
  return text;
}

// The file manager's own request: it opens the folder with the item selected.
bool show_items(const std::string& uri) {
  // A connection of our own rather than the shared one: that one ends the
  // process when the bus goes away.
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  // A failed lookup has already filled error, and GLib must not be handed a filled one, so
  // connecting is skipped.
  GDBusConnection* bus = address == nullptr
                             ? nullptr
                             : g_dbus_connection_new_for_address_sync(
                                   address,
                                   static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                   nullptr, nullptr, &error);
  g_free(address);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  const gchar* uris[] = {uri.c_str(), nullptr};
  // Waits at most 5000 ms. The call consumes the floating GVariant, so only the reply needs an
  // unref.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& item) {
  std::error_code ignored;
  // On failure absolute returns an empty path, which has no URI, so the check below covers the
  // ignored error.
  const auto absolute = std::filesystem::absolute(item, ignored).lexically_normal();
  const std::string uri = file_uri(absolute);
  if (uri.empty()) return std::unexpected("not a local path: " + item.string());
  if (show_items(uri)) return {};
  const std::string folder = file_uri(absolute.parent_path());
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(folder.c_str(), nullptr, &error)) return std::unexpected(take_message(error));
  return {};
}

}  // namespace tesk::platform
