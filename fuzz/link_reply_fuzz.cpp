// A preview or link result of the service on its way to the page: whatever a
// frame holds, the message read from it is copied into the reply and written
// out without running off the stack, and the copy says what the message said.

#include "community/bind/link_messages.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesk;
  const auto message = community::read_link_message(fuzz::text_of(data, size));
  if (message.kind != community::LinkMessageKind::Preview && message.kind != community::LinkMessageKind::LinkResult)
    return 0;
  const auto reply = community::link_reply(message.object);
  const auto replace = nlohmann::json::error_handler_t::replace;
  fuzz::expect(reply.dump(-1, ' ', false, replace) == message.object.dump(-1, ' ', false, replace),
               "the reply is the message");
  return 0;
}
