#pragma once
// Minecraft server addresses as the player types them: the check that cleans
// one, its split into host and port, and the resolution to the host and port
// to connect to (the SRV record "_minecraft._tcp.<host>" when no port was
// written). Nothing here keeps state; everything runs on the caller's thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "content/servers/varint.h"
#include "core/errors.h"
#include "platform/dns_resolver.h"

namespace tesk::content::servers {

inline constexpr std::uint16_t kDefaultServerPort = 25565;
inline constexpr std::string_view kServerSrvPrefix = "_minecraft._tcp.";
inline constexpr std::string_view kBadServerAddress = "server.badAddress";

struct HostPort {
  std::string host;                   // possibly empty
  std::optional<std::uint16_t> port;  // only when one was written

  friend bool operator==(const HostPort&, const HostPort&) = default;
};

// Where to connect.
struct ResolvedServer {
  std::string host;
  std::uint16_t port = kDefaultServerPort;

  friend bool operator==(const ResolvedServer&, const ResolvedServer&) = default;
};

// The address without white space around it and without dots at its end; then
// 1 to 255 bytes, no white space or control character inside, none of
// "/", "\", "@", "?", "#", and a host with an optional port. Otherwise
// "server.badAddress" without detail.
[[nodiscard]] core::Result<std::string> check_server_address(std::string_view address);

// "[host]" or "[host]:port" (port 0 allowed there), or plain text split at its
// last ":" unless the text before that holds another ":" (a bare IPv6 address
// is all host). A plain port must not be empty or 0; a port is decimal, may
// carry one leading "+", and fits 16 bits. Nothing when the text does not parse.
[[nodiscard]] std::optional<HostPort> parse_host_port(std::string_view address);

// True for an IPv4 address (four decimal numbers 0-255, no leading zeros) or an
// IPv6 address in its standard text forms (no brackets, no zone).
[[nodiscard]] bool is_ip_address_text(std::string_view host);

// A written port is used as it is; an IP address gets the default port; any
// other host is looked up as "_minecraft._tcp.<host>", where the record with
// the lowest priority (the first among equals) names target and port. Lookup
// failures, an empty target and port 0 all give the host with the default
// port. The only failure is an address that does not parse.
[[nodiscard]] core::Result<ResolvedServer> resolve_server(std::string_view address, platform::DnsResolver& resolver);
// The same through the system's resolver.
[[nodiscard]] core::Result<ResolvedServer> resolve_server(std::string_view address);

}  // namespace tesk::content::servers
