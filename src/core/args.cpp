// The named arguments of a call. The page shows the rejection texts as they
// are, so their wording is fixed: "invalid type: <what was sent>, expected
// <what the command reads>".
#include "core/dispatcher.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace tesk::core {
namespace {

using nlohmann::json;

// Shortest round-trip digits of a float, laid out as the page's messages show
// them: "1.5", "2.0", "0.0001", "1e16", "1.5e-7".
std::string float_text(double value) {
  // Minus zero compares equal to zero, so the sign bit is needed to tell them apart.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same value, such
  // as "1.5e+03" for 1500.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (error != std::errc()) return "NaN";
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));

  std::string sign;
  std::string digits;
  const std::size_t e = scientific.find('e');
  // Collects the digits without sign or point: "-1.5" gives the sign "-" and the digits "15".
  for (const char c : scientific.substr(0, e)) {
    if (c == '-')
      sign = "-";
    else if (c != '.')
      digits.push_back(c);
  }
  int exponent = 0;
  const std::string_view exponent_text = scientific.substr(e + 1);
  // from_chars accepts a minus but not a plus, so a leading plus is stepped over.
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);

  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  const int k = point - length;    // value = digits * 10^k
  std::string out = sign;
  // A whole number, filled up with zeros: 1500 has digits "15", point 4 and k 2, giving "1500.0".
  // The ".0" marks it as a float.
  if (k >= 0 && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    // The point falls inside the digits: 1.5 has digits "15" and point 1, giving "1" and "5"
    // around it.
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // Small fractions get -point zeros: 0.0001 has exponent -4 and point -3, so three zeros
    // precede the "1". The last decade written this way is 0.00001, with point -4.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    // Everything larger or smaller takes an exponent: 1e16 has point 17 and gives "1e16", without
    // a point because there is one digit.
    out += digits.substr(0, 1);
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    // point - 1 is the original exponent: for 1.5e-7 point is -6, which gives "e-7".
    out += std::to_string(point - 1);
  }
  return out;
}

// A text quoted with its special characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        // The cast keeps bytes from 0x80 up from looking negative where char is signed. They pass
        // through unchanged, so UTF-8 text stays whole.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// What the value is, as the mismatch text names it.
std::string unexpected(const json& value) {
  // Numbers, booleans and strings are shown with their value; arrays and objects are named by kind
  // alone, so their contents do not enter the message.
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case json::value_t::string:
      return "string " + quoted(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unknown value";
}

// For a value of the wrong kind: the string "yes" sent for a boolean reads: invalid type: string
// "yes", expected a boolean.
std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + unexpected(value) + ", expected " + std::string(expected);
}

// For a value of the right kind but out of range: -1 sent for an unsigned number gives "invalid
// value: integer `-1`, expected u64".
std::string invalid_value(const json& value, std::string_view expected) {
  return "invalid value: " + unexpected(value) + ", expected " + std::string(expected);
}

using Conversion = std::expected<json, std::string>;

std::expected<std::string, std::string> to_text(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<bool, std::string> to_boolean(const json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

std::expected<std::int64_t, std::string> to_integer(const json& value) {
  // is_number_integer is also true for unsigned values, so these are excluded here and get the
  // range test below.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // Tested before the cast, which would turn 9223372036854775808 into a negative number.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(invalid_value(value, "i64"));
    return static_cast<std::int64_t>(number);
  }
  return std::unexpected(invalid_type(value, "i64"));
}

std::expected<std::uint64_t, std::string> to_unsigned(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Only signed values get this far; one that is not negative is accepted.
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < 0) return std::unexpected(invalid_value(value, "u64"));
    return static_cast<std::uint64_t>(number);
  }
  return std::unexpected(invalid_type(value, "u64"));
}

// The value under the key: nothing when the key is missing (or the payload is
// not an object), a rejection when the call carries raw bytes.
std::expected<const json*, std::string> lookup(const Args& args, const std::string& command, std::string_view key) {
  // The payload holds either JSON or raw bytes, and raw bytes have no keys to look up.
  const auto* object = std::get_if<json>(&args.call().payload);
  if (object == nullptr) {
    return std::unexpected(args.invalid(key, "command " + command + " expected a value for key " + std::string(key) +
                                                 " but the IPC call used a bytes payload"));
  }
  if (!object->is_object()) return nullptr;
  const auto it = object->find(key);
  if (it == object->end()) return nullptr;
  // A key that holds null gives a pointer to that null, not a null pointer. The callers rely on
  // this to tell null from missing.
  return &*it;
}

// Finds the value, rejects a missing key and converts the rest. A null is passed to the converter,
// so for a text it is refused as "invalid type: null, expected a string".
template <class T, class Convert>
std::expected<T, std::string> required_arg(const Args& args, const std::string& command, std::string_view key,
                                           Convert convert) {
  auto found = lookup(args, command, key);
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found == nullptr)
    return std::unexpected(args.invalid(key, "command " + command + " missing required key " + std::string(key)));
  auto converted = convert(**found);
  // The converter knows neither key nor command, so both are added here.
  if (!converted) return std::unexpected(args.invalid(key, converted.error()));
  return std::move(*converted);
}

// Differs from required_arg in that a missing key and an explicit null both give an empty
// optional. A value of the wrong type is still rejected, not treated as absent.
template <class T, class Convert>
std::expected<std::optional<T>, std::string> optional_arg(const Args& args, const std::string& command,
                                                          std::string_view key, Convert convert) {
  auto found = lookup(args, command, key);
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found == nullptr || (*found)->is_null()) return std::optional<T>();
  auto converted = convert(**found);
  if (!converted) return std::unexpected(args.invalid(key, converted.error()));
  return std::optional<T>(std::move(*converted));
}

}  // namespace

Args::Args(std::string_view command, const Call& call) : command_(command), call_(call) {}

// Puts the key and command before the reason, as in "invalid args `name` for command `skin_add`:
// command skin_add missing required key name".
std::string Args::invalid(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command_;
  text += "`: ";
  text += reason;
  return text;
}

std::expected<std::string, std::string> Args::text(std::string_view key) const {
  return required_arg<std::string>(*this, command_, key, to_text);
}

std::expected<bool, std::string> Args::boolean(std::string_view key) const {
  return required_arg<bool>(*this, command_, key, to_boolean);
}

std::expected<std::int64_t, std::string> Args::integer(std::string_view key) const {
  return required_arg<std::int64_t>(*this, command_, key, to_integer);
}

std::expected<std::uint64_t, std::string> Args::unsigned_integer(std::string_view key) const {
  return required_arg<std::uint64_t>(*this, command_, key, to_unsigned);
}

std::expected<nlohmann::json, std::string> Args::value(std::string_view key) const {
  // The conversion accepts any JSON, null included, so the call fails just for a missing key or a
  // bytes payload.
  return required_arg<json>(*this, command_, key, [](const json& value) { return Conversion(value); });
}

std::expected<std::optional<std::string>, std::string> Args::optional_text(std::string_view key) const {
  return optional_arg<std::string>(*this, command_, key, to_text);
}

std::expected<std::optional<bool>, std::string> Args::optional_boolean(std::string_view key) const {
  // Callers can tell false from not sent: skin_update leaves the arms alone when this is empty but
  // sets them when it holds false.
  return optional_arg<bool>(*this, command_, key, to_boolean);
}

std::expected<std::optional<std::int64_t>, std::string> Args::optional_integer(std::string_view key) const {
  return optional_arg<std::int64_t>(*this, command_, key, to_integer);
}

}  // namespace tesk::core
