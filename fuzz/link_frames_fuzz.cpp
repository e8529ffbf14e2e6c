// The link flow's reading of the service's frames: any text a frame may carry
// is a known message or ignored, an error message always maps to a key with a
// short detail, and a typed code is cleaned to 12 capitals and digits or refused.

#include "community/bind/link_messages.h"
#include "core/text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesk;
  const auto text = fuzz::text_of(data, size);
  const auto message = community::read_link_message(text);
  if (message.kind != community::LinkMessageKind::Ignored) {
    fuzz::expect(message.object.is_object(), "a known message is an object");
    fuzz::expect(!message.requestId || message.hasRequestId, "a request id comes from the key");
  }
  const auto error = community::link_error(message.object);
  fuzz::expect(!error.code.empty(), "an error has a key");
  if (error.detail) {
    fuzz::expect(core::is_valid_utf8(*error.detail), "the detail is text");
    fuzz::expect(error.detail->size() <= 200 * 4, "the detail is short");
  }
  if (const auto code = community::clean_link_code(text)) {
    fuzz::expect(code->size() == 12, "a code has 12 characters");
    for (const char c : *code) fuzz::expect((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'), "capitals and digits");
  }
  return 0;
}
