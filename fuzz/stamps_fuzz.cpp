// "file-stamps.json", the launch's hash cache in the game folder.

#include "fuzz_support.h"
#include "game/files/stamps.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto stamps = game::parse_stamps(fuzz::text_of(data, size));
  if (!stamps) return 0;
  const auto again = game::parse_stamps(game::serialize_stamps(*stamps));
  fuzz::expect(again && *again == *stamps, "saved stamps read back unchanged");
  return 0;
}
