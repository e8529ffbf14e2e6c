// Reading settings text: one JSON value, no byte-order mark (nlohmann's parser
// would skip it without a word) and no key repeated anywhere.

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/config_json.h"
#include "core/json_document.h"
#include "core/try.h"

namespace tesk::core {

std::expected<Config, std::string> parse_config_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("the text starts with a byte-order mark");
  auto document = TESK_TRY(parse_json_document(text));
  if (document.has_duplicates())
    return std::unexpected("duplicate key \"" + document.duplicates.begin()->second + "\"");
  return config_from_json(nlohmann::json(document.root));
}

}  // namespace tesk::core
