// Requests that reach the test carrier over one kept-alive connection.

#include <sys/socket.h>
#include <unistd.h>

#include "carrier/http_message.h"
#include "fuzz_support.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes wait in the socket's buffer whole, then the sender finishes.
  if (size > 60000) return 0;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  platform::StreamSocket peer(ends[0]);
  platform::StreamSocket server(ends[1]);
  if (peer.write_all(fuzz::text_of(data, size))) std::abort();
  shutdown(ends[0], SHUT_WR);

  carrier::RequestReader reader(server);
  for (int requests = 0; requests < 1000; ++requests) {
    const auto request = reader.next();
    if (!request) {
      fuzz::expect(request.error().status == 0 || request.error().status >= 400, "a refusal is an error status");
      break;
    }
    fuzz::expect(!request->method.empty() && request->path.starts_with('/'), "a request has a method and a path");
    (void)carrier::format_response(carrier::Response::text(200, request->body), request->keep_alive);
  }
  return 0;
}
