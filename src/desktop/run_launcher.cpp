#include "desktop/run_launcher.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "core/paths.h"
#include "launcher/assembly.h"
#include "launcher/session_services.h"
#include "launcher/stale_writes.h"
#include "launcher/startup.h"
#include "page/embedded_files.h"
#include "platform/display.h"
#include "platform/error_box.h"
#include "platform/executable_path.h"
#include "platform/single_instance.h"
#include "platform/stack_thread.h"
#include "shell/shell.h"
#include "shell/web_process_memory.h"
#include "shell/web_renderer.h"
#include "shell/window_rules.h"

namespace tesk::desktop {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

void fatal(const std::string& message) {
  std::fprintf(stderr, "failed to build the launcher: %s\n", message.c_str());
  std::fflush(stderr);
}

// What the window needs from the build: the embedded page and its policy.
std::expected<void, std::string> build_app_context() {
  if (page::find_embedded_file("/index.html") == nullptr)
    return std::unexpected(std::string("the page is not embedded"));
  if (page::content_security_policy().empty()) return std::unexpected(std::string("no content security policy"));
  return {};
}

// Runs on the main thread when a later start asked for the window: the
// bring-back waits, so it gets a thread of its own.
void on_second_instance(shell::WindowRules& rules, bool automation) {
  rules.spawn_bring_back();
  if (automation) {
    // Tests watch for this line to know the first instance took the call.
    std::printf("tesk-launcher: shown for a second start\n");
    std::fflush(stdout);
  }
}

}  // namespace

LauncherServices desktop_services() { return {platform::webview_runtime_version, platform::error_box}; }

int run_launcher(std::span<const std::string_view> args, const LauncherServices& services) {
  shell::choose_web_renderer();
  shell::tune_web_process_memory();
  const bool automation = launcher::has_argument(args, "--automation");
  launcher::tidy_up_before_start(platform::executable_path(), launcher::has_argument(args, "--after-update"));

  if (!services.runtime_version()) {
    services.error_box(launcher::kRuntimeMissingCaption, launcher::runtime_missing_text());
    return 0;
  }
  if (!platform::open_display()) {
    fatal("cannot open the display");
    return 101;
  }

  // Filled on the main thread once the window rules exist and read only there,
  // by the tasks a later start queues; a task that comes too late finds it
  // empty.
  const auto second_start = std::make_shared<std::weak_ptr<shell::WindowRules>>();
  std::unique_ptr<platform::SingleInstance> instance;
  if (!core::env_path("TESK_DATA_ROOT")) {
    auto claim = platform::claim_single_instance(core::data_root() / "instance.lock", [second_start, automation] {
      shell::run_on_ui([second_start, automation] {
        if (const auto rules = second_start->lock()) on_second_instance(*rules, automation);
      });
    });
    switch (claim.outcome) {
      case platform::InstanceClaim::Outcome::First:
        instance = std::move(claim.instance);
        break;
      case platform::InstanceClaim::Outcome::ShownOther:
        return 0;
      case platform::InstanceClaim::Outcome::Unavailable:
        // Better a second window than none at all.
        std::fprintf(stderr, "tesk-launcher: starting without the single-instance rule: %s\n", claim.detail.c_str());
        break;
    }
  }

  const auto core = launcher::load_core();
  // Before any command runs and after the claim above, so no write of another
  // start can be under way.
  launcher::sweep_stale_writes(*core);
  shell::Shell shell(shell::ShellOptions{.automation = automation}, core);
  launcher::register_commands(shell.dispatcher());
  launcher::start_opening_account_tokens(shell.app(), core);
  const auto rules = shell::install_window_rules(shell, *core);

  std::expected<void, std::string> context = std::unexpected(std::string("not built"));
  if (const auto thread = platform::run_with_stack(kContextStackBytes, [&context] { context = build_app_context(); });
      !thread) {
    fatal("unable to create thread with 8MiB stack: " + thread.error());
    return 101;
  }
  if (!context) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n", context.error().c_str());
    return 101;
  }

  shell.build_main_window();
  *second_start = rules;
  const int exit_code = shell.run();
  instance.reset();  // no later start reaches a shell that is going away
  second_start->reset();
  return exit_code;
}

}  // namespace tesk::desktop
