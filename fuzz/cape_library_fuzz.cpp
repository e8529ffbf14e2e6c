// The cape library document and the view cache file. A document that reads
// becomes a view that writes and reads back unchanged; a cache file that
// reads writes back to what reads the same again.

#include "capes/library.h"
#include "capes/view_build.h"
#include "capes/view_json.h"
#include "core/json_body.h"
#include "fuzz_support.h"

using namespace tesk;

namespace {

constexpr std::string_view kPlayer = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text_of(data, size);
  if (const auto library = capes::parse_cape_library(core::parse_json_body(text), kPlayer)) {
    for (const auto& item : library->items) {
      fuzz::expect(item.key.find(':') != std::string::npos, "a library key has its kind");
      fuzz::expect(!item.hasImage || item.version.size() == 64, "a picture is named by its digest");
      if (item.animation) fuzz::expect(item.animation->delays.size() == item.animation->frames, "one delay per frame");
    }
    const capes::CapesView view =
        capes::library_view(*library, library->official.value_or(capes::OfficialCapes{}), size % 2 == 0);
    const auto again = capes::read_capes_view(capes::serialize_capes_view(view));
    fuzz::expect(again.has_value() && *again == view, "a library view survives its cache file");
  }
  if (const auto cached = capes::read_capes_view(text)) {
    const auto again = capes::read_capes_view(capes::serialize_capes_view(*cached));
    fuzz::expect(again.has_value() && *again == *cached, "a cache file reads back as written");
  }
  return 0;
}
