// The home scene's end time as a date-time text: any text gives an instant or
// none, never undefined arithmetic (run under UBSan too).

#include "community/scene/scene_info.h"
#include "fuzz_support.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text_of(data, size);
  const auto instant = community::parse_ends_at(text);
  fuzz::expect(!instant || text.find('T') != std::string_view::npos, "an instant comes from a text with a T");
  return 0;
}
