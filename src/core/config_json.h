#pragma once
// Settings as JSON values, for code that already holds a parsed document (the
// settings the page sends). Same typed rules as reading "Config.json".

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/config.h"

namespace tesk::core {

// An object (known keys read, unknown keys skipped, missing keys default) or
// an array of values in key order (trailing ones default, at most 19). Wrong
// types give an error text; the result is not normalised.
[[nodiscard]] std::expected<Config, std::string> config_from_json(const nlohmann::json& value);

}  // namespace tesk::core
