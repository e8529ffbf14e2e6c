// The online-service fake as a program, for the browser tests and by hand:
//
//   tesk-online-fake [--port N]
//
// Prints "http://127.0.0.1:<port>" as its first line and serves the session,
// the join, the textures, every feature's routes and the control routes under
// "/_fake/" until SIGTERM or SIGINT.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fakes/online/online_fake.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
  using namespace tesk;
  platform::block_stop_signals();
  unsigned long port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || port > 65535) {
        std::fprintf(stderr, "tesk-online-fake: bad port %s\n", argv[i]);
        return 2;
      }
      continue;
    }
    std::fprintf(stderr, "usage: tesk-online-fake [--port N]\n");
    return 2;
  }
  test::online::OnlineFake fake(static_cast<std::uint16_t>(port));
  test::online::install_feature_routes(fake);
  std::printf("%s\n", fake.base_url().c_str());
  std::fflush(stdout);
  const int signal_number = platform::wait_for_stop_signal();
  fake.stop();
  std::fprintf(stderr, "tesk-online-fake: stopped by signal %d\n", signal_number);
  return 0;
}
