/*
 * Drives nlohmann's SAX parser with a handler that assembles an ordered DOM and notes the objects
 * that repeat a key. Value events go through put, which fills the root while the stack is empty
 * and otherwise the innermost open container. For an object, the key event has already chosen the
 * member slot. duplicate_in later finds a note by the address of the object's storage.
 */
#include "core/json_document.h"

#include "core/json_body.h"

namespace tesk::core {
namespace {

using Json = nlohmann::ordered_json;

// Builds the DOM as nlohmann's own SAX builder does, plus the duplicate notes.
class DocumentBuilder {
 public:
  explicit DocumentBuilder(JsonDocument& document) : document_(document) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(Json::number_integer_t value) { return put(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return put(value); }
  bool string(Json::string_t& value) { return put(std::move(value)); }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) {
    if (too_deep()) return false;
    stack_.push_back(put(Json::object()));
    return true;
  }
  bool key(Json::string_t& name) {
    auto& object = *stack_.back();
    if (object.contains(name)) {
      // emplace keeps an existing entry, so an object with a, a, b, b is noted for "a" alone.
      document_.duplicates.emplace(object.get_ptr<const Json::object_t*>(), name);
      document_.superseded.push_back(std::move(object[name]));
    }
    // The slot holds null until its value arrives. A nested object reuses pending_ for its own
    // keys, which works because put has filled this slot before the first of them.
    pending_ = &object[name];
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (too_deep()) return false;
    stack_.push_back(put(Json::array()));
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    // "[json.exception.parse_error.101] parse error at ..." reads better without its tag.
    if (error_.starts_with("[json.exception.")) {
      const auto close = error_.find("] ");
      if (close != std::string::npos) error_.erase(0, close + 2);
    }
    return false;
  }

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  bool too_deep() {
    // Tested before the push: with 511 containers open another may start, with 512 it may not, the
    // same limit as json_depth_within.
    if (stack_.size() < kMaxJsonDepth) return false;
    // Returning false from a start event stops the parser without a parse_error call, so the
    // reason must be stored here.
    error_ = json_too_deep_text();
    return true;
  }

  // A parent array grows only once the child put into it is closed, so the
  // pointer kept for an open child stays valid.
  template <class Value>
  Json* put(Value&& value) {
    if (stack_.empty()) {
      document_.root = Json(std::forward<Value>(value));
      return &document_.root;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.emplace_back(std::forward<Value>(value));
      return &parent.back();
    }
    *pending_ = Json(std::forward<Value>(value));
    return pending_;
  }

  JsonDocument& document_;
  std::vector<Json*> stack_;
  Json* pending_ = nullptr;
  std::string error_;
};

}  // namespace

const std::string* JsonDocument::duplicate_in(const nlohmann::ordered_json& object) const {
  if (!object.is_object()) return nullptr;
  const auto found = duplicates.find(object.get_ptr<const Json::object_t*>());
  // The result points into the map and must not outlive the document.
  return found == duplicates.end() ? nullptr : &found->second;
}

std::expected<JsonDocument, std::string> parse_json_document(std::string_view text) {
  if (json_holds_nul(text)) return std::unexpected(json_nul_text());
  JsonDocument document;
  DocumentBuilder builder(document);
  // Strict: one value, white space around it, nothing after.
  if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true, false))
    return std::unexpected(builder.error().empty() ? std::string("not a JSON document") : builder.error());
  return document;
}

}  // namespace tesk::core
