// The test carrier: the launcher's back end and embedded page without the
// window, served over HTTP on 127.0.0.1 so that browser tests drive the real
// commands through the real page. Never installed.
//
//   tesk-carrier [--port N] [--opened-log FILE] [--quiet-timeout-ms N]
//
// Prints "http://127.0.0.1:<port>" as its first line and runs until SIGTERM or
// SIGINT. The data and game folders come from the TESK_* variables, as for the
// launcher; so do the services (TESK_ONLINE_URL, TESK_JOIN_URL and
// TESK_TEXTURE_URL for tesk-online-fake, TESK_WEB_API_URL for
// tesk-web-api-fake), read afresh at every request, and the Microsoft sign-in
// (TESK_MICROSOFT_URL, TESK_XBOX_USER_URL, TESK_XBOX_XSTS_URL and
// TESK_MINECRAFT_URL, which tesk-online-fake also serves) and the beta service
// (TESK_BETA_URL, on this machine only), read once at start.

#include <cstdio>
#include <string_view>
#include <vector>

#include "carrier/carrier_app.h"
#include "carrier/carrier_options.h"
#include "carrier/carrier_server.h"
#include "carrier/command_loop.h"
#include "carrier/event_hub.h"
#include "carrier/test_commands.h"
#include "core/dispatcher.h"
#include "core/guarded.h"
#include "launcher/assembly.h"
#include "launcher/session_services.h"
#include "launcher/stale_writes.h"
#include "platform/loopback_socket.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
  using namespace tesk;
  // Before any thread exists, so that only the wait below takes the signals.
  platform::block_stop_signals();
  // The carrier only runs under tests, where a broken lock order must fail loudly.
  core::lock_order::set_strict(true);

  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto options = carrier::parse_options(args);
  if (!options) {
    std::fprintf(stderr, "tesk-carrier: %s\n%s\n", options.error().c_str(), carrier::kUsage.data());
    return 2;
  }
  auto listener = platform::LoopbackListener::open(options->port);
  if (!listener) {
    std::fprintf(stderr, "tesk-carrier: cannot listen on 127.0.0.1:%u: %s\n", options->port,
                 listener.error().message().c_str());
    return 1;
  }

  // Declared in the order they depend on each other, so they end in reverse:
  // the server first, then the loop, then the dispatcher, whose pool finishes
  // the commands still running (they may still emit events and reply).
  carrier::EventHub events;
  carrier::CarrierApp app(events, options->opened_log);
  const auto core = launcher::load_core();
  // Before any command runs, as the launcher does.
  launcher::sweep_stale_writes(*core);
  core::Dispatcher dispatcher(core, app);
  launcher::register_commands(dispatcher);
  launcher::start_opening_account_tokens(app, core);
  carrier::register_test_commands(dispatcher);
  carrier::CommandLoop loop(dispatcher);
  carrier::CarrierServer server(std::move(*listener), {loop, events, app},
                                options->quiet_timeout.value_or(carrier::kDefaultQuietTimeout));

  std::printf("http://127.0.0.1:%u\n", server.port());
  std::fflush(stdout);

  const int signal_number = platform::wait_for_stop_signal();
  server.stop();
  loop.stop();
  std::fprintf(stderr, "tesk-carrier: stopped by signal %d\n", signal_number);
  return 0;
}
