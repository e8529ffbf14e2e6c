#pragma once
// application/x-www-form-urlencoded bodies and query strings as the Microsoft
// identity service reads them.

#include <span>
#include <string>
#include <string_view>

namespace tesk::accounts {

struct FormField {
  std::string name;
  std::string value;
};

// ASCII letters, digits and "-._~" stay; every other byte becomes "%XX" (upper-case hex).
[[nodiscard]] std::string percent_encode(std::string_view bytes);

// "name=value" pairs joined by "&" in the order given; names are written as
// they are, values percent-encoded.
[[nodiscard]] std::string encode_form(std::span<const FormField> fields);

}  // namespace tesk::accounts
