#include "shell/tray.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>

#include "core/files.h"
#include "core/paths.h"
#include "core/try.h"
#include "shell/app_icon.h"

#ifdef TESK_HAVE_AYATANA
#include <libayatana-appindicator/app-indicator.h>
#endif

namespace tesk::shell {
namespace {

#ifdef TESK_HAVE_AYATANA

// The indicator takes icons by theme name or file, never from memory: the mark
// is written once to the cache folder and named from there.
std::expected<std::filesystem::path, std::string> icon_folder() {
  const auto folder = core::cache_dir() / "tray";
  const auto file = folder / "tesk-launcher.png";
  const auto bytes = app_icon_png();
  const std::string_view wanted(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto present = core::read_file(file);
  // A missing, unreadable or differing file falls through to the write, so a changed embedded icon
  // replaces the cached one.
  if (present && *present == wanted) return folder;
  if (const auto written = core::write_atomic(file, wanted); !written)
    return std::unexpected("cannot write the tray icon: " + written.error().message());
  return folder;
}

class IndicatorTray final : public Tray {
 public:
  ~IndicatorTray() override { remove(); }

  [[nodiscard]] bool exists() const override { return indicator_ != nullptr; }

  std::expected<void, std::string> create(TrayMenu menu) override {
    // A second create while the icon is up reports success but keeps the first menu and handlers;
    // call remove first to change them.
    if (indicator_ != nullptr) return {};
    // Runs before menu_ is assigned, so a failed icon write returns with the stored menu
    // untouched.
    const auto folder = TESK_TRY(icon_folder());
    menu_ = std::move(menu);

    GtkWidget* items = gtk_menu_new();
    GtkWidget* show = gtk_menu_item_new_with_label(menu_.show_label.c_str());
    GtkWidget* quit = gtk_menu_item_new_with_label(menu_.quit_label.c_str());
    g_signal_connect(
        show, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer self) { static_cast<IndicatorTray*>(self)->activated(true); }), this);
    g_signal_connect(
        quit, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer self) { static_cast<IndicatorTray*>(self)->activated(false); }), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(items), show);
    gtk_menu_shell_append(GTK_MENU_SHELL(items), quit);
    gtk_widget_show_all(items);

    // The icon name is the file name from icon_folder without ".png"; the two must change
    // together.
    indicator_ = app_indicator_new_with_path(menu_.id.c_str(), "tesk-launcher",
                                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder.c_str());
    if (indicator_ == nullptr) {
      // No indicator has taken the menu over yet, so it has to be destroyed here.
      gtk_widget_destroy(items);
      return std::unexpected("the indicator library refused the icon");
    }
    app_indicator_set_title(indicator_, menu_.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(items));
    app_indicator_set_secondary_activate_target(indicator_, show);
    // A new indicator starts passive, which means hidden, until this call.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  void remove() override {
    if (indicator_ == nullptr) return;
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
  }

 private:
  void activated(bool show) {
    // Copied: quitting or bringing back may remove the icon and this menu.
    const auto handler = show ? menu_.on_show : menu_.on_quit;
    if (handler) handler();
  }

  AppIndicator* indicator_ = nullptr;
  TrayMenu menu_;
};

#else

class IndicatorTray final : public Tray {
 public:
  [[nodiscard]] bool exists() const override { return false; }
  std::expected<void, std::string> create(TrayMenu) override {
    return std::unexpected("built without the tray library");
  }
  void remove() override {}
};

#endif

}  // namespace

std::unique_ptr<Tray> make_desktop_tray() { return std::make_unique<IndicatorTray>(); }

}  // namespace tesk::shell
