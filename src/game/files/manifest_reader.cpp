// The lenient manifest reader. The document notes every object that repeated a
// key; the records are decoded from it, and only a record's own keys are held
// to the rule.

#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_document.h"
#include "core/try.h"
#include "game/files/manifest.h"
#include "game/files/manifest_events.h"

namespace tesk::game {

namespace {

using Json = nlohmann::ordered_json;

// The words that follow "found" in a refusal. Numbers are told apart by sign and fraction because
// a size can be refused for either.
std::string_view type_words(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_integer:
      return value.get<Json::number_integer_t>() < 0 ? "a negative number" : "a number";
    case Json::value_t::number_unsigned:
      return "a number";
    case Json::value_t::number_float: {
      // A whole number past the integer range is read as floating point too.
      const double number = value.get<double>();
      // The order decides the words: -1.5 is fractional, -1e30 is negative, and 1e30 is over the
      // limit. The limit is compared as 2^64, which a double holds exactly, while 2^64-1 would be
      // rounded. A value such as 5.0 reaches the last line and is called fractional because it was
      // written as floating point.
      if (number != std::floor(number)) return "a fractional number";
      if (number < 0) return "a negative number";
      if (number >= 18446744073709551616.0) return "a number over 18446744073709551615";
      return "a fractional number";
    }
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      return "a binary value";
  }
}

// Decodes the records; the first problem found is kept and ends the read.
class Decoder {
 public:
  explicit Decoder(const core::JsonDocument& dom) : dom_(dom) {}

  [[nodiscard]] const std::string& error() const { return error_; }

  // The case numbers are positions in kManifestKeys, with the default standing for the last one,
  // "files". On failure, out may hold the fields read so far, so the caller has to discard it.
  bool manifest(const Json& value, Manifest& out) {
    return record(value, "manifest", kManifestKeys, [&](std::size_t field, const Json& v, const std::string& where) {
      switch (field) {
        case 0:
          return optional_text(v, where, out.version);
        case 1:
          return optional_text(v, where, out.platform);
        case 2:
          return optional_text(v, where, out.channel);
        case 3:
          return optional_text(v, where, out.baseUrl);
        case 4:
          return optional_bootstrap(v, where, out.bootstrap);
        case 5:
          return boolean(v, where, out.managedExternalDependencies);
        default:
          return files(v, where, out.files);
      }
    });
  }

 private:
  // The order in these three lists is part of the format: a key's position is its index in the
  // switch and its place when the record is written as an array. "size" in kFileKeys is index 3,
  // so it is case 3 and the fourth value of an array. The quick reader keeps lists of its own in
  // the same order, and both have to change together.
  static constexpr std::string_view kManifestKeys[] = {
      "version", "platform", "channel", "baseUrl", "bootstrap", "managedExternalDependencies", "files"};
  static constexpr std::string_view kFileKeys[] = {"path", "url", "sha256", "size", "extractTo", "executable"};
  static constexpr std::string_view kBootstrapKeys[] = {"url", "sha256", "size"};

  // Returns false so that a check can report and leave in one statement. Each level adds its step
  // to where, giving for example "manifest.files[2].size: expected a string, found null" in form,
  // with the words of the check that failed.
  bool fail(const std::string& where, std::string text) {
    error_ = where + ": " + std::move(text);
    return false;
  }

  bool wrong_type(const Json& value, const std::string& where, std::string_view expected) {
    return fail(where, "expected " + std::string(expected) + ", found " + std::string(type_words(value)));
  }

  // An object by its keys (unknown ones skipped, repeats refused) or an array
  // of its values in field order, missing values at the end left at their
  // defaults. The callback gets the index of the field in keys.
  template <class Field>
  bool record(const Json& value, const std::string& where, std::span<const std::string_view> keys, Field&& field) {
    const std::size_t field_count = keys.size();
    if (value.is_array()) {
      // Checked before any field is read, which also keeps keys[i] in range below. A shorter array
      // is fine: a package of two values keeps size 0, and an empty array keeps every default.
      if (value.size() > field_count) {
        return fail(where, "expected at most " + std::to_string(field_count) + " values, found " +
                               std::to_string(value.size()));
      }
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (!field(i, value[i], where + "." + std::string(keys[i]))) return false;
      }
      return true;
    }
    if (!value.is_object()) return wrong_type(value, where, "an object or an array");
    // Asked before any value is decoded, so a repeated key is reported even when one of its values
    // also has the wrong type. Only objects read as records get here; a repeat inside a skipped
    // value is not looked at.
    if (const auto* repeated = dom_.duplicate_in(value)) return fail(where, "duplicate field `" + *repeated + "`");
    // ordered_json keeps the keys in the order of the text, so the problem reported is the first
    // one in the document. A name that matches no key, compared with case, falls through the inner
    // loop and is skipped.
    for (const auto& [name, v] : value.items()) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (name == keys[i]) {
          if (!field(i, v, where + "." + name)) return false;
          break;
        }
      }
    }
    return true;
  }

  // Null is refused here; optional_text is the reader for fields that may be null.
  bool text(const Json& value, const std::string& where, std::string& out) {
    if (!value.is_string()) return wrong_type(value, where, "a string");
    out = value.get<std::string>();
    return true;
  }

  // Null gives the same result as a missing key, while an empty string stays a present value.
  bool optional_text(const Json& value, const std::string& where, std::optional<std::string>& out) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    if (!value.is_string()) return wrong_type(value, where, "a string or null");
    out = value.get<std::string>();
    return true;
  }

  bool boolean(const Json& value, const std::string& where, bool& out) {
    if (!value.is_boolean()) return wrong_type(value, where, "a boolean");
    out = value.get<bool>();
    return true;
  }

  // Whole numbers from 0 to 2^64-1 only: a negative, fractional or larger
  // number (nlohmann reads the latter as floating point) is refused.
  bool size(const Json& value, const std::string& where, std::uint64_t& out) {
    // Unsigned is tested first because nlohmann's is_number_integer is true for unsigned numbers
    // too, and reading 2^63 as a signed value would make it negative. The second test is for
    // numbers held as signed, which pass from 0 up.
    if (value.is_number_unsigned()) {
      out = value.get<std::uint64_t>();
      return true;
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
      out = static_cast<std::uint64_t>(value.get<std::int64_t>());
      return true;
    }
    return wrong_type(value, where, "a whole number from 0 to 18446744073709551615");
  }

  bool bootstrap(const Json& value, const std::string& where, Bootstrap& out) {
    return record(value, where, kBootstrapKeys, [&](std::size_t field, const Json& v, const std::string& at) {
      switch (field) {
        case 0:
          return text(v, at, out.url);
        case 1:
          return text(v, at, out.sha256);
        default:
          return size(v, at, out.size);
      }
    });
  }

  bool optional_bootstrap(const Json& value, const std::string& where, std::optional<Bootstrap>& out) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    // Read into a local and moved only when complete, so a failure leaves out untouched. An empty
    // object still counts as a package, with blank fields that check_download_metadata refuses
    // later.
    Bootstrap read;
    if (!bootstrap(value, where, read)) return false;
    out = std::move(read);
    return true;
  }

  bool file(const Json& value, const std::string& where, ManifestFile& out) {
    return record(value, where, kFileKeys, [&](std::size_t field, const Json& v, const std::string& at) {
      switch (field) {
        case 0:
          return text(v, at, out.path);
        case 1:
          return text(v, at, out.url);
        case 2:
          return text(v, at, out.sha256);
        case 3:
          return size(v, at, out.size);
        case 4:
          return optional_text(v, at, out.extractTo);
        default:
          return boolean(v, at, out.executable);
      }
    });
  }

  bool files(const Json& value, const std::string& where, std::vector<ManifestFile>& out) {
    // The list itself has no object form, unlike the records in it.
    if (!value.is_array()) return wrong_type(value, where, "an array");
    std::vector<ManifestFile> read;
    read.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      // The entry is added with its defaults first and then filled through the reference, which
      // stays valid because the list does not grow during the call. The index goes into the error
      // text, counted from 0.
      if (!file(value[i], where + "[" + std::to_string(i) + "]", read.emplace_back())) return false;
    }
    out = std::move(read);
    return true;
  }

  // Held by reference: the document has to outlive the decoder.
  const core::JsonDocument& dom_;
  std::string error_;
};

}  // namespace

std::expected<Manifest, std::string> parse_manifest(std::string_view json) {
  // A sound manifest reads at the quick reader's pace; the strict one names
  // what is wrong with any other.
  if (auto quick = read_manifest_events(json)) return std::move(*quick);
  // The strict reader's answer is final: should it accept a text that the quick reader refused,
  // its manifest is returned.
  return read_manifest_strictly(json);
}

std::expected<Manifest, std::string> read_manifest_strictly(std::string_view json) {
  auto document = TESK_TRY(core::parse_json_document(json));
  Manifest manifest;
  Decoder decoder(document);
  // A half-filled manifest is dropped here; only the error text leaves the function.
  if (!decoder.manifest(document.root, manifest)) return std::unexpected(decoder.error());
  return manifest;
}

}  // namespace tesk::game
