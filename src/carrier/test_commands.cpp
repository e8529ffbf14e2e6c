/*
 * Registers a command that answers with the size, SHA-256 digest and decoded name of a raw body,
 * for the sender to compare with what it sent.
 */
#include "carrier/test_commands.h"

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/digest.h"
#include "core/text.h"

namespace tesk::carrier {

void register_test_commands(core::Dispatcher& dispatcher) {
  dispatcher.add_async("test_echo_body", [](core::CommandContext&, const core::Args& args) -> core::Outcome {
    // Null when the payload is of another kind, which is then rejected.
    const auto* raw = std::get_if<core::RawBody>(&args.call().payload);
    if (raw == nullptr) return std::unexpected(core::Rejection(std::string("test_echo_body wants raw bytes")));
    const auto name = args.call().header("x-name");
    return nlohmann::ordered_json{
        {"size", raw->bytes.size()},
        {"sha256", core::sha256_hex(raw->bytes)},
        {"name", name ? nlohmann::json(core::decode_form_component(*name)) : nlohmann::json(nullptr)}};
  });
}

}  // namespace tesk::carrier
