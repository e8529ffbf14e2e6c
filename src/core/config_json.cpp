/*
 * Converts between the settings record and JSON, with kConfigFieldTable pairing keys and members
 * in both directions. Reading starts from the defaults and passes each value through read_field to
 * the read_value overload for the member's type; the first failure ends it and the half-filled
 * record is dropped. Writing builds one ordered object, which the two serialisers dump with
 * different indentation. Limits such as 1 to 8 for memoryGb are left to normalize_config.
 */
#include "core/config_json.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

#include "core/config_fields.h"
#include "core/try.h"

namespace tesk::core {
namespace {

using json = nlohmann::json;
using ValueResult = std::expected<void, std::string>;

ValueResult read_value(const json& value, std::string& out) {
  if (!value.is_string()) return std::unexpected("expected a string");
  out = value.get_ref<const std::string&>();
  return {};
}

// Only true JSON integers: 4.0, 1e2, null and "4" are refused, and so is an
// unsigned value past the signed range rather than wrapping round.
ValueResult read_value(const json& value, std::int64_t& out) {
  if (!value.is_number_integer()) return std::unexpected("expected an integer");
  // The parser stores non-negative integers as unsigned, so 9223372036854775808 arrives here and
  // is refused, while -1 takes the signed branch.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected("integer out of range");
    out = static_cast<std::int64_t>(number);
  } else {
    out = value.get<std::int64_t>();
  }
  return {};
}

ValueResult read_value(const json& value, bool& out) {
  if (!value.is_boolean()) return std::unexpected("expected true or false");
  out = value.get<bool>();
  return {};
}

ValueResult read_value(const json& value, double& out) {
  // Integers count as numbers too: 1 is read as 1.0.
  if (!value.is_number()) return std::unexpected("expected a number");
  out = value.get<double>();
  return {};
}

// The index must be below kConfigFieldCount; both callers ensure it.
ValueResult read_field(Config& config, std::size_t index, const json& value) {
  const auto& field = kConfigFieldTable[index];
  auto read = std::visit([&](auto member) { return read_value(value, config.*member); }, field.member);
  if (!read) return std::unexpected(std::string(field.key) + ": " + read.error());
  return {};
}

nlohmann::ordered_json to_ordered_json(const Config& config) {
  // An ordered object keeps the table's order, where plain json would sort the keys.
  auto out = nlohmann::ordered_json::object();
  for (const auto& field : kConfigFieldTable)
    std::visit([&](auto member) { out[std::string(field.key)] = config.*member; }, field.member);
  return out;
}

}  // namespace

std::expected<Config, std::string> config_from_json(const json& value) {
  Config config = default_config();
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      const auto index = config_field(key);
      if (!index) continue;
      TESK_TRY(read_field(config, *index, item));
    }
    return config;
  }
  if (value.is_array()) {
    // Checked before the loop, as each position indexes the table directly: ["Hi", 4] sets
    // gameWindowTitle and memoryGb.
    if (value.size() > kConfigFieldCount)
      return std::unexpected("an array holds at most " + std::to_string(kConfigFieldCount) + " settings");
    for (std::size_t index = 0; index < value.size(); ++index) TESK_TRY(read_field(config, index, value[index]));
    return config;
  }
  return std::unexpected("settings must be a JSON object or array");
}

// Invalid UTF-8 is replaced rather than thrown about: a title pasted from
// anywhere must never make the save fail.
std::string serialize_config(const Config& config) {
  // An indent of -1 puts everything on one line; false leaves non-ASCII text unescaped.
  return to_ordered_json(config).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string serialize_config_pretty(const Config& config) {
  return to_ordered_json(config).dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace tesk::core
