// The cape service's small answers: the official capes list, an upload's
// answer and a refused answer's error body. The first byte picks the reader
// (and, for a refusal, the status).

#include <algorithm>

#include "capes/official.h"
#include "capes/online_request.h"
#include "capes/view_build.h"
#include "core/ascii.h"
#include "core/json_body.h"
#include "fuzz_support.h"

using namespace tesk;

namespace {

// True for an empty text as well, so the caller checks the length beside it.
bool is_lower_hex(std::string_view text) { return std::all_of(text.begin(), text.end(), core::is_lower_hex_digit); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto body = fuzz::text_of(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      // The parse result goes in as it comes, so a body that is not JSON exercises this reader
      // too. With no capes listed, the loop checks nothing.
      const auto official = capes::parse_official_capes(core::parse_json_body(body));
      for (const auto& cape : official.capes) {
        fuzz::expect(cape.id.size() == 36 && !cape.name.empty(), "a listed cape has a dashed id and a name");
        fuzz::expect(cape.textureHash.size() >= 32 && cape.textureHash.size() <= 64 && is_lower_hex(cape.textureHash),
                     "a texture hash is 32 to 64 lower-case hex digits");
      }
      break;
    }
    case 1:
      // Only an accepted answer is checked, and its key must carry one of the two prefixes.
      if (const auto uploaded = capes::read_upload_answer(core::parse_json_body(body))) {
        fuzz::expect(uploaded->key.starts_with("custom:") || uploaded->key.starts_with("animated:"),
                     "an uploaded key names a custom cape or a slot");
      }
      break;
    default: {
      const std::uint16_t statuses[] = {400, 401, 404, 409, 413, 429, 500};
      // Dividing by 3 drops the part of the byte that picked the reader, so every status can be
      // reached: byte 5 gives 5 / 3 = 1, status 401, and byte 20 gives 6, status 500.
      const capes::HttpAnswer answer{std::string(body), statuses[(data[0] / 3) % 7]};
      const auto error = capes::cape_answer_error(answer);
      // The rule holds for whatever the body contains, so there is no accepted case to test for
      // first.
      fuzz::expect(error.code.starts_with("cape."), "a refusal is a cape message key");
      break;
    }
  }
  return 0;
}
