#pragma once
// Strict JSON reading for files whose readers must refuse repeated keys.
// nlohmann's own DOM keeps the last of two equal keys without a word (and its
// parser skips a byte-order mark), so the document is built here through the
// SAX interface, noting every object that repeated a key; each reader decides
// which objects the rule applies to.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesk::core {

struct JsonDocument {
  // A copy would hold new objects that the notes do not know: move only.
  JsonDocument() = default;
  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  nlohmann::ordered_json root;

  // The first repeated key of this object of the document, if any.
  [[nodiscard]] const std::string* duplicate_in(const nlohmann::ordered_json& object) const;
  [[nodiscard]] bool has_duplicates() const { return !duplicates.empty(); }

  // Keyed by the object's heap storage, which stays put while values move.
  std::map<const nlohmann::ordered_json::object_t*, std::string> duplicates;
  // Values replaced by a repeated key, kept alive so that their storage cannot
  // come back as the address of a later object and carry its note.
  std::vector<nlohmann::ordered_json> superseded;
};

// One JSON value with only white space around it; the error text is the
// parser's, without its exception tag.
[[nodiscard]] std::expected<JsonDocument, std::string> parse_json_document(std::string_view text);

}  // namespace tesk::core
