#pragma once
// The status ping of a Minecraft server (protocol 47): the answer as the page
// sees it, the parser of the status packet, and the ping itself.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tesk::content::servers {

// Field order is the JSON key order. The default is the offline answer.
struct ServerStatus {
  bool online = false;
  std::optional<std::uint64_t> latencyMs;
  std::optional<std::int64_t> players;
  std::optional<std::int64_t> max;
  std::string version;
  std::string motd;  // with § formatting codes
  std::optional<std::string> favicon;

  friend bool operator==(const ServerStatus&, const ServerStatus&) = default;
};

// Status answers are refused beyond this length.
inline constexpr std::uint32_t kMaxStatusAnswer = 0x40000;
// Deeper JSON than this is no answer: the flattening must not run out of stack.
inline constexpr int kMaxStatusJsonDepth = 128;

[[nodiscard]] nlohmann::ordered_json server_status_json(const ServerStatus& status);

// One VarInt at the front of the bytes: its value and length, or nothing when
// it is cut or longer than five bytes. Bits beyond the 32nd are dropped.
struct VarInt {
  std::uint32_t value = 0;
  std::size_t length = 0;
};
[[nodiscard]] std::optional<VarInt> read_varint(std::string_view bytes);

// The framed packet: VarInt length, VarInt id, payload.
[[nodiscard]] std::string write_packet(std::uint32_t id, std::string_view payload);

// Appends the flattened text of a chat component.
void chat_component_text(const nlohmann::json& value, std::string& out);

// The status JSON as an online answer without latency.
[[nodiscard]] ServerStatus parse_server_status(const nlohmann::json& value);

// The body of a status packet (after its length): id 0, a string of JSON no
// deeper than kMaxStatusJsonDepth. Nothing when any of it is wrong.
[[nodiscard]] std::optional<ServerStatus> read_status_packet(std::string_view packet);

// The time limits of one ping; tests shorten them.
struct PingLimits {
  std::chrono::milliseconds connect{4000};
  std::chrono::milliseconds io{4000};  // each blocking read or write
  // One address may take this long in all: a peer that drips a byte just
  // inside every read limit must not hold a worker for longer.
  std::chrono::milliseconds attempt{12'000};
};

// Resolves the address (SRV when no port was written), tries its IPv4
// addresses, then its IPv6 ones, and answers the first status; the offline
// answer when none gives one. Never fails.
[[nodiscard]] ServerStatus ping_server(std::string_view address, const PingLimits& limits = {});

}  // namespace tesk::content::servers
