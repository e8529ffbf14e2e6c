// A server's status packet (after its length) on any bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/servers/status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view packet(reinterpret_cast<const char*>(data), size);
  if (const auto status = tesk::content::servers::read_status_packet(packet))
    (void)tesk::content::servers::server_status_json(*status).dump();
  return 0;
}
