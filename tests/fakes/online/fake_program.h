#pragma once
// A loopback fake as a program: "[--port N]", its base URL as the first line
// of its output, then serving until SIGTERM or SIGINT.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/stop_signals.h"

namespace tesk::test {

template <class Fake>
int run_fake_program(const char* program, int argc, char** argv, void (*install)(Fake&)) {
  platform::block_stop_signals();
  unsigned long port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || port > 65535) {
        std::fprintf(stderr, "%s: bad port %s\n", program, argv[i]);
        return 2;
      }
      continue;
    }
    std::fprintf(stderr, "usage: %s [--port N]\n", program);
    return 2;
  }
  Fake fake(static_cast<std::uint16_t>(port));
  install(fake);
  std::printf("%s\n", fake.base_url().c_str());
  std::fflush(stdout);
  const int signal_number = platform::wait_for_stop_signal();
  fake.stop();
  std::fprintf(stderr, "%s: stopped by signal %d\n", program, signal_number);
  return 0;
}

}  // namespace tesk::test
