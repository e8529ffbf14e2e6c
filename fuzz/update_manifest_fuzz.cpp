// The launcher update manifest reader on arbitrary bytes: it must answer a
// release or a failure, never crash, and every release it accepts must meet
// the reader's own rules.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = tesk::update::parse_update_manifest(text);
  if (read && (!tesk::update::is_release_version(read->latestVersion) || !tesk::update::is_sha256_text(read->sha256) ||
               read->size == 0))
    std::abort();
  if (read) (void)tesk::update::serialize_update_info(*read).dump();
  return 0;
}
