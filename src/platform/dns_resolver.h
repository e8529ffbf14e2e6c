#pragma once
// SRV records from a name resolver: the records of one name, in the order of
// the answer, for the game's server addresses.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::platform {

struct SrvRecord {
  std::uint16_t priority = 0;
  std::uint16_t weight = 0;
  std::uint16_t port = 0;
  std::string target;  // the target name as the answer spells it

  friend bool operator==(const SrvRecord&, const SrvRecord&) = default;
};

class DnsResolver {
 public:
  virtual ~DnsResolver() = default;
  // The SRV records of the name, in answer order: only records of type SRV
  // whose target name can be read. The error says why there is no answer (no
  // such name, no records, no server answered, an answer that cannot be read).
  // Blocks for as long as the resolver takes.
  [[nodiscard]] virtual std::expected<std::vector<SrvRecord>, std::string> query_srv(std::string_view name) = 0;
};

// The system's resolver as its configuration names it. Keeps no state between
// queries, so one object may be used from several threads at once.
[[nodiscard]] std::unique_ptr<DnsResolver> make_system_dns_resolver();

// A name server to ask instead of the configured ones.
struct NameServer {
  std::string ipv4;         // dotted decimal, such as "127.0.0.1"
  std::uint16_t port = 53;  // UDP (and TCP for long answers)
};

// The same resolver, asking only the given name server.
[[nodiscard]] std::unique_ptr<DnsResolver> make_dns_resolver(NameServer server);

}  // namespace tesk::platform
