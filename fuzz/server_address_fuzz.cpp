// Server addresses as the player types them or a server list holds them.

#include "content/servers/servers.h"
#include "fuzz_support.h"

using namespace tesk;

// Feeds arbitrary text to the address helpers, then holds what check_server_address accepts to its
// rules: 1 to 255 bytes, splittable, and unchanged by a second pass.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text_of(data, size);
  (void)content::servers::is_ip_address_text(text);
  // Splitting runs on the raw text too, so hosts from unchecked text also reach the IP test.
  if (const auto split = content::servers::parse_host_port(text))
    (void)content::servers::is_ip_address_text(split->host);
  const auto cleaned = content::servers::check_server_address(text);
  if (!cleaned) return 0;
  fuzz::expect(!cleaned->empty() && cleaned->size() <= 255, "a clean address holds 1 to 255 bytes");
  const auto again = content::servers::check_server_address(*cleaned);
  fuzz::expect(again && *again == *cleaned, "a clean address stays as it is");
  fuzz::expect(content::servers::parse_host_port(*cleaned).has_value(), "a clean address splits into host and port");
  return 0;
}
