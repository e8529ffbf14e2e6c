// The servers.dat reader on any bytes; what reads must write back to bytes
// that read to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/servers/nbt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto root = tesk::content::servers::read_nbt_file(bytes);
  if (!root) return 0;
  const auto written = tesk::content::servers::write_nbt_file(*root);
  if (!written) std::abort();  // whatever was read fits the format
  if (tesk::content::servers::read_nbt_file(*written) != root) std::abort();
  for (const auto& entry : *root)
    if (const auto* text = std::get_if<tesk::content::servers::NbtString>(&entry.value.value))
      (void)tesk::content::servers::nbt_text(text->bytes);
  return 0;
}
