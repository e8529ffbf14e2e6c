// The quick reader of the game manifest beside the strict one: whatever the
// quick reader reads, the strict one reads too, to the same manifest. (The
// quick one may refuse more: parse_manifest then asks the strict one.)

#include "fuzz_support.h"
#include "game/files/manifest.h"
#include "game/files/manifest_events.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text_of(data, size);
  const auto quick = game::read_manifest_events(text);
  const auto strict = game::read_manifest_strictly(text);
  if (quick) fuzz::expect(strict && *strict == *quick, "the quick reader reads only what the strict one reads, alike");
  return 0;
}
