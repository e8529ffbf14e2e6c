// The window tests' launcher: Core, the dispatcher with every command, and the
// shell, assembled as the launcher does, plus a few commands that only tests
// call. Started by WebKitWebDriver with --automation; never installed.
//
// It reports on standard error what the window tests check from outside:
// "testhost: close requested: allowed|refused", "testhost: exit requested",
// "testhost: exit code N"; and every load the main view starts,
// "testhost load: <address>".

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "accounts/microsoft_login.h"
#include "accounts/profile_skins.h"
#include "core/digest.h"
#include "core/guarded.h"
#include "core/text.h"
#include "launcher/assembly.h"
#include "launcher/session_services.h"
#include "shell/shell.h"
#include "shell/web_process_memory.h"
#include "shell/web_renderer.h"

namespace {

using namespace tesk;
using nlohmann::json;

void register_test_commands(core::Dispatcher& dispatcher, std::thread::id main_thread, std::atomic<bool>& allow_close) {
  // Emits from the pool, the way a long command reports progress.
  dispatcher.add_async("test_emit",
                       [main_thread](core::CommandContext& context, const core::Args& args) -> core::Outcome {
                         auto name = args.text("name");
                         if (!name) return std::unexpected(name.error());
                         auto payload = args.value("payload");
                         if (!payload) return std::unexpected(payload.error());
                         context.app.events().emit(*name, payload->dump());
                         return nlohmann::ordered_json{{"onMainThread", std::this_thread::get_id() == main_thread}};
                       });
  // A flood of numbered events from the pool, the way the game's output comes.
  dispatcher.add_async("test_emit_many", [](core::CommandContext& context, const core::Args& args) -> core::Outcome {
    auto name = args.text("name");
    if (!name) return std::unexpected(name.error());
    auto count = args.integer("count");
    if (!count) return std::unexpected(count.error());
    for (std::int64_t i = 0; i < *count; ++i) context.app.events().emit(*name, std::to_string(i));
    return json(nullptr);
  });
  dispatcher.add_async("test_echo_body", [](core::CommandContext&, const core::Args& args) -> core::Outcome {
    const auto* raw = std::get_if<core::RawBody>(&args.call().payload);
    if (raw == nullptr) return std::unexpected(core::Rejection(std::string("test_echo_body wants raw bytes")));
    const auto name = args.call().header("x-name");
    return nlohmann::ordered_json{{"size", raw->bytes.size()},
                                  {"sha256", core::sha256_hex(raw->bytes)},
                                  {"name", name ? json(core::decode_form_component(*name)) : json(nullptr)}};
  });
  dispatcher.add_sync("test_close_policy",
                      [&allow_close](core::CommandContext&, const core::Args& args) -> core::Outcome {
                        auto allow = args.boolean("allow");
                        if (!allow) return std::unexpected(allow.error());
                        allow_close = *allow;
                        return json(nullptr);
                      });
  // Sets each progress of the list in turn; the shell passes on only changes.
  dispatcher.add_sync("test_taskbar", [](core::CommandContext& context, const core::Args& args) -> core::Outcome {
    auto percents = args.value("percents");
    if (!percents || !percents->is_array()) return std::unexpected(core::Rejection(std::string("percents")));
    for (const auto& percent : *percents)
      context.app.set_taskbar_progress({core::TaskbarProgress::State::Normal, percent.get<std::uint8_t>()});
    return json(nullptr);
  });
}

// The sign-in tests point the Microsoft sign-in at their loopback services:
// TESK_TESTHOST_SIGN_IN holds {"identity", "userAuth", "xsts", "minecraft",
// "textureHost", "textureBase", "clientId"}.
void point_sign_in_at_test_services(core::Dispatcher& dispatcher) {
  const char* text = std::getenv("TESK_TESTHOST_SIGN_IN");
  if (text == nullptr) return;
  const auto hosts = json::parse(text, nullptr, false);
  if (!hosts.is_object()) {
    std::fprintf(stderr, "testhost: TESK_TESTHOST_SIGN_IN is not a JSON object\n");
    return;
  }
  auto services = launcher::launcher_session_services();
  auto& endpoints = services.endpoints;
  endpoints.identity_base = hosts.value("identity", endpoints.identity_base);
  endpoints.user_auth_base = hosts.value("userAuth", endpoints.user_auth_base);
  endpoints.xsts_base = hosts.value("xsts", endpoints.xsts_base);
  endpoints.minecraft_base = hosts.value("minecraft", endpoints.minecraft_base);
  endpoints.texture_host = hosts.value("textureHost", endpoints.texture_host);
  endpoints.texture_base = hosts.value("textureBase", endpoints.texture_base);
  endpoints.client_id = hosts.value("clientId", endpoints.client_id);
  services.refresh_skin = [endpoints](std::string_view name, const std::optional<std::string>& url) {
    accounts::refresh_account_skin(endpoints, name, url);
  };
  services.login_port = 0;
  accounts::register_login_commands(dispatcher, std::make_shared<const accounts::SessionServices>(services));
}

// Every load the main view starts, so tests can tell a file fetched twice.
void log_resource_loads(GtkWindow* window) {
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
  if (view == nullptr || !WEBKIT_IS_WEB_VIEW(view)) return;
  g_signal_connect(view, "resource-load-started",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer) {
                     std::fprintf(stderr, "testhost load: %s\n", webkit_web_resource_get_uri(resource));
                   }),
                   nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  shell::choose_web_renderer();
  shell::tune_web_process_memory();
  core::lock_order::set_strict(true);
  shell::ShellOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") options.automation = true;

  gtk_init(&argc, &argv);
  std::atomic<bool> allow_close{true};
  int exit_code = 0;
  {
    shell::Shell shell(options, launcher::load_core());
    launcher::register_commands(shell.dispatcher());
    register_test_commands(shell.dispatcher(), std::this_thread::get_id(), allow_close);
    point_sign_in_at_test_services(shell.dispatcher());

    shell.on_close_requested([&allow_close] {
      const bool allowed = allow_close.load();
      std::fprintf(stderr, "testhost: close requested: %s\n", allowed ? "allowed" : "refused");
      return allowed;
    });
    shell.on_exit_requested([] {
      std::fprintf(stderr, "testhost: exit requested\n");
      return true;
    });
    shell.on_taskbar_progress([&shell](core::TaskbarProgress progress) {
      shell.app().events().emit("test-taskbar", std::to_string(progress.percent));
    });

    shell.on_main_window_created(log_resource_loads);
    shell.build_main_window();
    exit_code = shell.run();
  }
  std::fprintf(stderr, "testhost: exit code %d\n", exit_code);
  return exit_code;
}
