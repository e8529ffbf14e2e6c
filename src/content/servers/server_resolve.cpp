/*
 * Finds the host and port to connect to for a typed address. The cheap cases come first: a written
 * port or an IP address is settled without the network, and other hosts go through one SRV query.
 * Whatever goes wrong in that query ends at the host itself with the default port, so an error
 * means that the address did not parse.
 */
#include "content/servers/servers.h"

namespace tesk::content::servers {
namespace {

// The record with the lowest priority; the first of the answer among equals.
const platform::SrvRecord* preferred_record(const std::vector<platform::SrvRecord>& records) {
  // Points into the caller's vector and is valid only as long as that is; null when there are no
  // records.
  const platform::SrvRecord* kept = nullptr;
  for (const auto& record : records)
    if (kept == nullptr || record.priority < kept->priority) kept = &record;
  return kept;
}

ResolvedServer srv_target_or_default(std::string host, platform::DnsResolver& resolver) {
  const auto records = resolver.query_srv(std::string(kServerSrvPrefix) + host);
  if (!records) return {std::move(host), kDefaultServerPort};
  const auto* kept = preferred_record(*records);
  if (kept == nullptr) return {std::move(host), kDefaultServerPort};
  // DNS names may be written with the root's dot, as in "mc.example.org."; a target of "." alone
  // becomes empty and falls back below.
  std::string_view target = kept->target;
  while (target.ends_with('.')) target.remove_suffix(1);
  // Only the preferred record is tried: an unusable one means the plain host.
  if (target.empty() || kept->port == 0) return {std::move(host), kDefaultServerPort};
  return {std::string(target), kept->port};
}

}  // namespace

core::Result<ResolvedServer> resolve_server(std::string_view address, platform::DnsResolver& resolver) {
  auto parsed = parse_host_port(address);
  if (!parsed) return std::unexpected(core::error_key(kBadServerAddress));
  // Even a written 25565 skips the SRV query.
  if (parsed->port) return ResolvedServer{std::move(parsed->host), *parsed->port};
  if (is_ip_address_text(parsed->host)) return ResolvedServer{std::move(parsed->host), kDefaultServerPort};
  return srv_target_or_default(std::move(parsed->host), resolver);
}

core::Result<ResolvedServer> resolve_server(std::string_view address) {
  const auto resolver = platform::make_system_dns_resolver();
  return resolve_server(address, *resolver);
}

}  // namespace tesk::content::servers
