// A refused answer of the maker's services: the error body's code, message
// and retry seconds. The first byte picks the status.

#include "community/community_error.h"
#include "core/text.h"
#include "fuzz_support.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint16_t statuses[] = {400, 401, 403, 404, 409, 429, 500, 503};
  const auto error = community::community_error(statuses[data[0] % 8], fuzz::text_of(data + 1, size - 1));
  fuzz::expect(error.code.starts_with("community."), "a refusal is a community message key");
  if (error.detail) fuzz::expect(core::is_valid_utf8(*error.detail), "a detail is UTF-8 text");
  return 0;
}
