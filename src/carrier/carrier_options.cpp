/*
 * Reads the arguments as pairs of name and value and stops at the first fault with a message for
 * the user. Options may come in any order, and a repeated one replaces the earlier value.
 */
#include "carrier/carrier_options.h"

#include <charconv>

namespace tesk::carrier {

std::expected<CarrierOptions, std::string> parse_options(std::span<const std::string_view> args) {
  CarrierOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Checked before the value, so a mistyped last option is reported as unknown, not as lacking a
    // value.
    if (arg != "--port" && arg != "--opened-log" && arg != "--quiet-timeout-ms")
      return std::unexpected("unknown option " + std::string(arg));
    if (i + 1 == args.size()) return std::unexpected(std::string(arg) + " needs a value");
    const std::string_view value = args[++i];
    if (arg == "--port") {
      const auto* end = value.data() + value.size();
      const auto [ptr, error] = std::from_chars(value.data(), end, options.port);
      // The 16-bit target makes 65536 a range error, and the end check refuses "80x".
      if (value.empty() || error != std::errc() || ptr != end)
        return std::unexpected("--port wants a number from 0 to 65535, not " + std::string(value));
    } else if (arg == "--quiet-timeout-ms") {
      const auto* end = value.data() + value.size();
      unsigned milliseconds = 0;
      const auto [ptr, error] = std::from_chars(value.data(), end, milliseconds);
      // Parsed as unsigned, so "-5" fails as well as "0".
      if (value.empty() || error != std::errc() || ptr != end || milliseconds == 0)
        return std::unexpected("--quiet-timeout-ms wants a number of milliseconds above 0, not " + std::string(value));
      options.quiet_timeout = std::chrono::milliseconds(milliseconds);
    } else {
      if (value.empty()) return std::unexpected(std::string("--opened-log needs a file"));
      options.opened_log = std::filesystem::path(value);
    }
  }
  return options;
}

}  // namespace tesk::carrier
