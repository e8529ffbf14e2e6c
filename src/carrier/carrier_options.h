#pragma once
// The carrier's command line: --port N (0: the kernel chooses),
// --opened-log FILE (each link the page asked to open, one a line) and
// --quiet-timeout-ms N (how long a connection may stay silent while a request
// is awaited; tests shorten it).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesk::carrier {

struct CarrierOptions {
  std::uint16_t port = 0;
  std::optional<std::filesystem::path> opened_log;
  std::optional<std::chrono::milliseconds> quiet_timeout;
};

inline constexpr std::string_view kUsage = "usage: tesk-carrier [--port N] [--opened-log FILE] [--quiet-timeout-ms N]";

// The options, or the reason they are refused.
[[nodiscard]] std::expected<CarrierOptions, std::string> parse_options(std::span<const std::string_view> args);

}  // namespace tesk::carrier
