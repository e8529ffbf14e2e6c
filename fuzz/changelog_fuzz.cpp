// The changelog reader on arbitrary bytes: a list of clean entries or a
// failure, never a crash, an empty text or an unknown kind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "update/changelog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = tesk::core::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto entries = tesk::update::parse_changelog(text);
  if (!entries) return 0;
  for (const auto& entry : *entries) {
    if (entry.text.empty() || (entry.type != "add" && entry.type != "fix" && entry.type != "remove")) std::abort();
  }
  (void)tesk::update::serialize_changelog(*entries).dump();
  return 0;
}
