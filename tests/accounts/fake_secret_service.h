#pragma once
// A Secret Service that holds the name on the session bus but never answers a
// call (Silent) or refuses every call (Refusing): what a hung or a hostile
// keyring looks like to the launcher. It has its own bus connection, so the
// calls of the code under test go over the bus to it.

#include <gio/gio.h>

#include <cstdlib>
#include <string>

namespace tesk::test {

class FakeSecretService {
 public:
  enum class Mode { Silent, Refusing };

  explicit FakeSecretService(Mode mode) : mode_(mode) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address != nullptr ? address : "",
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection_ == nullptr) {
      failure_ = error != nullptr ? error->message : "no bus";
      if (error != nullptr) g_error_free(error);
      return;
    }
    filter_ = g_dbus_connection_add_filter(connection_, &FakeSecretService::filter, this, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4U /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
      failure_ = error != nullptr ? error->message : "the name was refused";
      if (error != nullptr) g_error_free(error);
      return;
    }
    guint32 outcome = 0;
    g_variant_get(reply, "(u)", &outcome);
    g_variant_unref(reply);
    if (outcome != 1U) failure_ = "another process holds the Secret Service's name";
  }
  FakeSecretService(const FakeSecretService&) = delete;
  FakeSecretService& operator=(const FakeSecretService&) = delete;
  ~FakeSecretService() {
    if (connection_ == nullptr) return;
    g_dbus_connection_remove_filter(connection_, filter_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  // Empty once the fake holds the name.
  [[nodiscard]] const std::string& failure() const { return failure_; }

 private:
  // Runs on GDBus's own thread for every message; calls to us never reach a handler.
  static GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer self) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    if (static_cast<FakeSecretService*>(self)->mode_ == Mode::Refusing) {
      GDBusMessage* refusal =
          g_dbus_message_new_method_error(message, "org.freedesktop.DBus.Error.AccessDenied", "refused");
      g_dbus_connection_send_message(connection, refusal, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
      g_object_unref(refusal);
    }
    g_object_unref(message);
    return nullptr;
  }

  Mode mode_;
  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
  std::string failure_;
};

}  // namespace tesk::test
