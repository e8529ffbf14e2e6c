// "Config.json" as the settings reader takes it at start-up.

#include "core/config.h"
#include "fuzz_support.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto config = core::parse_config_text(fuzz::text_of(data, size));
  if (!config) return 0;
  // What was read is stored normalised, in both forms, and reads back as the
  // same record. (Normalising twice may differ: a title cut at 64 characters
  // can end in a blank that the next trim removes.)
  const core::Config normal = core::normalize_config(*config);
  for (const auto& text : {core::serialize_config(normal), core::serialize_config_pretty(normal)}) {
    const auto again = core::parse_config_text(text);
    fuzz::expect(again && *again == normal, "saved settings read back unchanged");
  }
  return 0;
}
