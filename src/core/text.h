#pragma once
// Text helpers shared by every subsystem. Text is UTF-8 in std::string;
// raw bytes travel as std::string_view too.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::core {

// Unicode White_Space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
[[nodiscard]] bool is_unicode_whitespace(char32_t c);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8 with every invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// Removes Unicode white space at both ends of valid UTF-8 text.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);
// Whether trimming would leave nothing; stops at the first other scalar value.
[[nodiscard]] bool is_blank(std::string_view text);

// The first `count` Unicode scalar values of valid UTF-8 text.
[[nodiscard]] std::string first_scalars(std::string_view text, std::size_t count);

struct Utf8Scalar {
  char32_t value;
  std::size_t length;  // bytes taken from the text
};

// The scalar value starting at `offset` (which must be inside the text). A
// malformed sequence reads as U+FFFD spanning its longest invalid prefix.
[[nodiscard]] Utf8Scalar next_utf8_scalar(std::string_view text, std::size_t offset);

// Valid UTF-8 text without the scalar values for which drop holds.
[[nodiscard]] std::string erase_scalars_if(std::string_view text, bool (*drop)(char32_t));

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);

// File bytes to text: valid UTF-8 as it is, otherwise the ANSI code page
// (lossy), and when that yields nothing, lossy UTF-8.
[[nodiscard]] std::string decode_text(std::string_view bytes);

// One form-urlencoded component: "+" is a blank, "%XX" a byte, a malformed
// "%" stays; the result is lossy UTF-8.
[[nodiscard]] std::string decode_form_component(std::string_view bytes);
// The same without the blank: "%XX" a byte, a malformed "%" stays, lossy UTF-8.
[[nodiscard]] std::string percent_decode(std::string_view bytes);
// The same bytes as they are, valid UTF-8 or not.
[[nodiscard]] std::string percent_decode_bytes(std::string_view bytes);

// Standard base64 with "=" padding.
[[nodiscard]] std::string base64_encode(std::string_view bytes);

// Standard base64 as it is written: padding required, no stray bits in the
// last group, nothing outside the alphabet; nothing otherwise.
[[nodiscard]] std::optional<std::string> base64_decode(std::string_view text);

// "file://" and the absolute path, every byte but letters, digits, "-._~/"
// percent-encoded: what the desktop's opener takes for a local file.
[[nodiscard]] std::string file_uri(std::string_view path);

// Replaces every occurrence of `from` (not empty) in `text` by `to`, scanning
// on after each replacement, so a replacement is never searched again.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// Appends valid UTF-8 text as a JSON string, escaped as nlohmann's writer
// escapes it: quote, backslash and control characters only, the short forms
// where JSON has them, else a six-character escape with lower-case hex digits.
void append_json_string(std::string& out, std::string_view text);

// "data:image/png;base64," followed by the base64 of the bytes.
[[nodiscard]] std::string png_data_url(std::string_view png_bytes);

}  // namespace tesk::core
