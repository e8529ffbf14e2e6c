#include "core/json_body.h"

namespace tesk::core {

nlohmann::json parse_json_body(std::string_view bytes) {
  // The DOM parser without exceptions: a body that is not JSON becomes null.
  auto value = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return nullptr;
  return value;
}

}  // namespace tesk::core
