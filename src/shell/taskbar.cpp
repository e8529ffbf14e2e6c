#include "shell/taskbar.h"

#include <gio/gio.h>

#include <algorithm>

namespace tesk::shell {
namespace {

using State = core::TaskbarProgress::State;

class LauncherEntryTaskbar final : public Taskbar {
 public:
  ~LauncherEntryTaskbar() override {
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  bool send(const core::TaskbarProgress& progress) override {
    GDBusConnection* bus = connection();
    if (bus == nullptr) return true;  // no bus, no one to show it: nothing to retry
    const auto update = launcher_entry_update(progress);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(update.progress));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(update.progress_visible));
    g_variant_builder_add(&properties, "{sv}", "urgent", g_variant_new_boolean(update.urgent));
    return g_dbus_connection_emit_signal(bus, nullptr, "/dev/tesk/launcher/taskbar",
                                         "com.canonical.Unity.LauncherEntry", "Update",
                                         g_variant_new("(sa{sv})", kLauncherEntryApp, &properties), nullptr) != FALSE;
  }

 private:
  // Asked once. Only a bus named in the environment is used: GIO would
  // otherwise try to start one through the display, which is not ours to do.
  GDBusConnection* connection() {
    if (asked_) return bus_;
    asked_ = true;
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus_;
  }

  bool asked_ = false;
  GDBusConnection* bus_ = nullptr;
};

}  // namespace

LauncherEntryUpdate launcher_entry_update(const core::TaskbarProgress& progress) {
  switch (progress.state) {
    case State::None:
      return {};
    case State::Indeterminate:
      return {0, true, false};
    case State::Normal:
      return {std::min<int>(progress.percent, 100) / 100.0, true, false};
    case State::Error:
      return {1, true, true};
  }
  return {};
}

std::unique_ptr<Taskbar> make_desktop_taskbar() { return std::make_unique<LauncherEntryTaskbar>(); }

}  // namespace tesk::shell
