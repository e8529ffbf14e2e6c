/*
 * Percent-encodes field values and joins the fields into one string that serves as a request body
 * or as a query string.
 */
#include "accounts/form_encoding.h"
#include "core/ascii.h"

namespace tesk::accounts {

namespace {

bool is_unreserved(unsigned char c) { return core::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

}  // namespace

std::string percent_encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Without the cast a byte above 0x7F could be negative and c >> 4 would index outside kHex;
    // 0xC3 becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string encode_form(std::span<const FormField> fields) {
  std::string out;
  for (const auto& field : fields) {
    if (!out.empty()) out += '&';
    out += field.name;
    out += '=';
    out += percent_encode(field.value);
  }
  return out;
}

}  // namespace tesk::accounts
