// The online session's reading of the service's messages: any text a frame
// may carry, through every reader of the handshake, must end in a value or a
// SessionError, never a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "capes/online_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesk::capes;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = parse_session_message(text);
  if (!message) return 0;
  (void)read_challenge(*message);
  (void)check_auth_answer(*message, "01234567-89ab-cdef-0123-456789abcdef");
  (void)read_session_grant(*message);
  (void)session_error_kind(*message);
  return 0;
}
