// The skin library's index, a file the player may edit by hand, and the base64
// picture text that the page sends with a new skin.

#include "accounts/skins.h"
#include "content/skins/skin_index.h"
#include "core/text.h"
#include "fuzz_support.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text_of(data, size);
  const auto read = content::skins::parse_skin_index(text);
  fuzz::expect(!read.broken || read.entries.empty(), "a broken index has no entries");
  if (!read.broken) {
    const auto written = content::skins::serialize_skin_index(read.entries);
    fuzz::expect(written.has_value(), "a read index writes");
    const auto again = content::skins::parse_skin_index(*written);
    fuzz::expect(!again.broken && again.entries == read.entries, "a written index reads back the same");
  }
  if (const auto png = core::base64_decode(text)) {
    fuzz::expect(core::base64_encode(*png) == text, "only canonical base64 decodes");
    (void)accounts::decode_skin_png(*png);
  }
  return 0;
}
