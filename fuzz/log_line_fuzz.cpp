// Lines of the game's output as the launch log masks them: the quick look for
// where a mask could match must give what running every mask gives.

#include "fuzz_support.h"
#include "game/launch/redact.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text_of(data, size);
  const std::string masked = game::redact_log_line(text);
  fuzz::expect(masked == game::redact_log_line_every_mask(text), "the quick look skips no mask that matches");
  std::string into;
  const bool changed = game::redact_log_line_into(text, into);
  fuzz::expect(changed == (masked != text), "a changed line is reported as changed");
  fuzz::expect(!changed || into == masked, "the masked line is the same either way");
  return 0;
}
