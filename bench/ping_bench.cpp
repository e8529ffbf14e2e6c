// server_ping's body against a status server: the whole ping (resolve,
// connect, handshake, status, ping and pong), one after another.
// Usage: tesk_bench_ping ADDRESS [RUNS]; prints the median in milliseconds.
// bench/ping_reference.mjs runs it beside minecraft-protocol's own client.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "content/servers/status.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tesk_bench_ping ADDRESS [RUNS]\n");
    return 2;
  }
  const std::string address = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    bool online = false;
    times.push_back(tesk::bench::seconds_of([&] { online = tesk::content::servers::ping_server(address).online; }));
    if (!online) {
      std::fprintf(stderr, "the server at %s did not answer\n", address.c_str());
      return 1;
    }
  }
  std::printf("%.3f\n", tesk::bench::median(times) * 1000);
  return 0;
}
