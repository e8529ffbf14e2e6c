#pragma once
// Reading web-service answers whose shape the caller inspects itself.

#include <nlohmann/json.hpp>
#include <string_view>

namespace tesk::core {

// The answer bytes as JSON, or JSON null when they are not JSON at all.
[[nodiscard]] nlohmann::json parse_json_body(std::string_view bytes);

}  // namespace tesk::core
