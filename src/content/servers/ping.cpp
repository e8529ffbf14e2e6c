/*
 * Asks a game server for its status and measures how long it takes to reply. The address text is
 * resolved to a host and port, then to socket addresses, which are tried in turn until one gives a
 * readable status. Each try connects, sends the handshake and the status request together, reads
 * the answer, and then times a ping on the same connection. Any failure before the status is read
 * moves on to the next address.
 */
#include <algorithm>
#include <chrono>

#include "content/servers/servers.h"
#include "content/servers/status.h"
#include "platform/tcp_client.h"

namespace tesk::content::servers {
namespace {

using Clock = platform::TcpConnection::Clock;
using std::chrono::milliseconds;

constexpr std::uint32_t kProtocolVersion = 47;
constexpr std::uint32_t kPongLength = 9;

std::string handshake(const ResolvedServer& target) {
  std::string payload;
  write_varint(payload, kProtocolVersion);
  write_varint(payload, static_cast<std::uint32_t>(target.host.size()));
  payload += target.host;
  // The port goes out high byte first: 25565 is 0x63DD, sent as 63 DD.
  payload.push_back(static_cast<char>(target.port >> 8));
  payload.push_back(static_cast<char>(target.port & 0xFF));
  write_varint(payload, 1);  // next state: status
  return write_packet(0, payload);
}

// Puts two bounds on each transfer: a limit per wait and one deadline shared by the whole
// exchange, so a server that trickles bytes cannot hold it open.
struct Attempt {
  platform::TcpConnection& connection;
  milliseconds per_wait;
  Clock::time_point deadline;

  bool write(std::string_view bytes) { return !connection.write_all(bytes, per_wait, deadline); }

  bool read(std::span<char> buffer) { return !connection.read_exact(buffer, per_wait, deadline); }

  std::optional<std::uint32_t> varint() {
    std::string bytes;
    // Read byte by byte, since its length is known only at the byte without the top bit, and
    // anything read beyond it would belong to the packet. AC 02 stops after two bytes and means 44
    // + 2 * 128 = 300.
    for (int i = 0; i < 5; ++i) {
      char byte = 0;
      if (!read({&byte, 1})) return std::nullopt;
      bytes.push_back(byte);
      if ((static_cast<unsigned char>(byte) & 0x80) == 0) return read_varint(bytes)->value;
    }
    return std::nullopt;
  }
};

std::uint64_t whole_ms(Clock::duration elapsed) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(elapsed).count());
}

std::optional<ServerStatus> ping_address(const platform::SocketAddress& address, const ResolvedServer& target,
                                         const PingLimits& limits) {
  const auto started = Clock::now();
  auto connection = platform::TcpConnection::connect(address, limits.connect);
  if (!connection) return std::nullopt;
  const auto connect_time = Clock::now() - started;
  // The deadline starts once connected; connecting has its own limit.
  Attempt attempt{*connection, limits.io, Clock::now() + limits.attempt};
  if (!attempt.write(handshake(target)) || !attempt.write(write_packet(0, {}))) return std::nullopt;
  const auto length = attempt.varint();
  // Checked before the buffer is allocated, because the length is the server's claim.
  if (!length || *length > kMaxStatusAnswer) return std::nullopt;
  std::string packet(*length, '\0');
  if (!attempt.read(packet)) return std::nullopt;
  auto status = read_status_packet(packet);
  if (!status) return std::nullopt;

  const auto ping_started = Clock::now();
  // The connect time stands in when the ping fails or its answer has another length, so a server
  // that sent its status still gets a latency.
  auto latency = connect_time;
  if (attempt.write(write_packet(1, std::string(8, '\0')))) {
    if (attempt.varint() == kPongLength) {
      char pong[kPongLength];
      if (attempt.read(pong)) latency = Clock::now() - ping_started;
    }
  }
  status->latencyMs = whole_ms(latency);
  return status;
}

}  // namespace

ServerStatus ping_server(std::string_view address, const PingLimits& limits) {
  const auto target = resolve_server(address);
  if (!target) return {};
  auto addresses = platform::resolve_tcp_addresses(target->host, target->port);
  if (!addresses) return {};
  // IPv4 addresses go first, and the stable form keeps the resolver's order within both groups.
  std::ranges::stable_partition(*addresses, [](const platform::SocketAddress& a) { return !a.ipv6; });
  for (const auto& candidate : *addresses)
    if (auto status = ping_address(candidate, *target, limits)) return *status;
  // No address answered: the caller gets a default status, the same as for an address that does
  // not resolve.
  return {};
}

}  // namespace tesk::content::servers
