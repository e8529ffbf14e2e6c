// Reading settings text. nlohmann's own DOM parser keeps the last of two
// equal keys and skips a byte-order mark without a word; both must be errors
// here, so the document is built by a SAX handler of our own.

#include <nlohmann/json.hpp>
#include <vector>

#include "core/config.h"
#include "core/config_json.h"

namespace tesk::core {
namespace {

using json = nlohmann::json;

class StrictDocumentBuilder {
 public:
  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(json::number_integer_t value) { return add(value); }
  bool number_unsigned(json::number_unsigned_t value) { return add(value); }
  bool number_float(json::number_float_t value, const std::string& /*raw*/) { return add(value); }
  bool string(std::string& value) { return add(std::move(value)); }
  bool binary(json::binary_t& value) { return add(json::binary(std::move(value))); }

  bool start_object(std::size_t /*size*/) { return open(json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(json::array()); }
  bool end_array() { return close(); }

  // Every key is followed by its value before the next key, so the object
  // built so far holds all keys already seen.
  bool key(std::string& name) {
    if (open_.back()->contains(name)) {
      error_ = "duplicate key \"" + name + "\"";
      return false;
    }
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const json::exception& error) {
    error_ = error.what();
    return false;
  }

  [[nodiscard]] const json& document() const { return root_; }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  json* place(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_object()) {
      json& slot = parent[key_];
      slot = std::move(value);
      return &slot;
    }
    // The parent array grows only after this child is closed, so the
    // pointer kept for an open child stays valid.
    parent.push_back(std::move(value));
    return &parent.back();
  }

  bool add(json value) {
    place(std::move(value));
    return true;
  }
  bool open(json value) {
    open_.push_back(place(std::move(value)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  json root_;
  std::vector<json*> open_;
  std::string key_;
  std::string error_;
};

}  // namespace

std::expected<Config, std::string> parse_config_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("the text starts with a byte-order mark");
  StrictDocumentBuilder builder;
  // strict: one value, then nothing but white space.
  if (!json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true))
    return std::unexpected(builder.error());
  return config_from_json(builder.document());
}

}  // namespace tesk::core
