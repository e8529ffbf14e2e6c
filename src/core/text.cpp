/*
 * Checks, walks and converts byte strings on top of one UTF-8 decoder, decode_at. next_utf8_scalar
 * turns its failures into U+FFFD with a length of at least 1, so the loops built on it always
 * advance; is_valid_utf8 and utf8_lossy call decode_at directly because they must see a failure.
 * Percent decoding restores bytes first and repairs the UTF-8 afterwards. The Base64, JSON and URI
 * writers work on bytes and leave their encoding unchecked.
 */
#include "core/text.h"

#include <cstdint>
#include <cstring>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/ansi_codepage.h"

namespace tesk::core {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Decodes one scalar value at `at`. Returns its length in bytes, or 0 when the
// bytes there are no valid UTF-8; then `bad` is the length of the longest
// prefix that could have started a valid sequence (at least 1), which becomes
// a single replacement character.
std::size_t decode_at(std::string_view s, std::size_t at, char32_t& out, std::size_t& bad) {
  const auto lead = static_cast<unsigned char>(s[at]);
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  std::size_t trail = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  // 0xC0 and 0xC1 are left out because they could only spell values below 0x80 in two bytes. They
  // end in the last branch, as do stray trail bytes and leads above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    value = lead & 0x07;
    // A smaller second byte would spell a value below U+10000, which has a shorter form.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t i = 1; i <= trail; ++i) {
    if (at + i >= s.size()) {
      bad = i;
      return 0;
    }
    const auto byte = static_cast<unsigned char>(s[at + i]);
    // Only the first trail byte has the narrowed range. In E2 82 41 the check fails at i = 2, so
    // E2 82 is the bad prefix and 41 is read next as "A".
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
      bad = i;
      return 0;
    }
    // Each trail byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte & 0x3F);
  }
  out = value;
  return trail + 1;
}

// Calls visit(scalar, offset, length) for each scalar value until it returns false.
template <class Visit>
void for_each_scalar(std::string_view text, Visit visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto scalar = next_utf8_scalar(text, at);
    if (!visit(scalar.value, at, scalar.length)) return;
    at += scalar.length;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// The offset must lie below text.size(), since decode_at reads the first byte unchecked. A genuine
// U+FFFD in the text gives the same value as a malformed stretch.
Utf8Scalar next_utf8_scalar(std::string_view text, std::size_t offset) {
  char32_t c = 0;
  std::size_t bad = 0;
  const std::size_t length = decode_at(text, offset, c, bad);
  if (length == 0) return {0xFFFD, bad};
  return {c, length};
}

// Zero-width characters such as U+200B and U+FEFF are not in the set, so trimming leaves them in
// place.
bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Most text is ASCII: eight bytes at a time while no high bit is set.
    while (at + 8 <= bytes.size()) {
      std::uint64_t word = 0;
      // memcpy allows any alignment, and byte order is irrelevant because the mask tests the same
      // bit in each byte.
      std::memcpy(&word, bytes.data() + at, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      at += 8;
    }
    // The block loop may have used up the text, and decode_at must not be called at its end.
    if (at >= bytes.size()) break;
    char32_t c = 0;
    std::size_t bad = 0;
    const std::size_t length = decode_at(bytes, at, c, bad);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: a replacement takes three bytes and may stand for a single bad one, so the
  // result can outgrow the input.
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    char32_t c = 0;
    std::size_t bad = 0;
    const std::size_t length = decode_at(bytes, at, c, bad);
    if (length == 0) {
      out += kReplacement;
      at += bad;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  // begin at text.size() means nothing found yet. For " a b " the walk ends with begin 1 and end
  // 4; for blank text end stays 0 and the check below returns an empty view. Malformed bytes read
  // as U+FFFD and are therefore kept.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for_each_scalar(text, [&](char32_t c, std::size_t offset, std::size_t length) {
    if (!is_unicode_whitespace(c)) {
      if (begin == text.size()) begin = offset;
      end = offset + length;
    }
    return true;
  });
  if (begin >= end) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
  bool blank = true;
  // The assignment is intended: its value is also the visitor's answer, so the walk stops at the
  // first character that is not white space. Empty text counts as blank.
  for_each_scalar(text, [&](char32_t c, std::size_t, std::size_t) { return blank = is_unicode_whitespace(c); });
  return blank;
}

// Cuts between characters, never inside one. A text with fewer than count scalars comes back
// whole, and a malformed stretch counts as one scalar but keeps its bytes.
std::string first_scalars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  std::size_t seen = 0;
  for_each_scalar(text, [&](char32_t, std::size_t offset, std::size_t length) {
    if (seen == count) return false;
    ++seen;
    end = offset + length;
    return true;
  });
  return std::string(text.substr(0, end));
}

std::string erase_scalars_if(std::string_view text, bool (*drop)(char32_t)) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Scalar next = next_utf8_scalar(text, at);
    // drop sees U+FFFD for a malformed stretch; if kept, its original bytes are copied.
    if (!drop(next.value)) kept.append(text.substr(at, next.length));
    at += next.length;
  }
  return kept;
}

// Expects a scalar value, as neither surrogates nor values above U+10FFFF are filtered. U+20AC
// takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string decode_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  // Reached only by text that is not valid UTF-8: past 2147483647 bytes it yields an empty string
  // instead of a conversion.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return {};
  if (auto converted = platform::ansi_to_utf8(bytes)) return std::move(*converted);
  return utf8_lossy(bytes);
}

std::string decode_form_component(std::string_view bytes) {
  std::string spaced(bytes);
  // Plus signs are replaced before the escapes are decoded, so an escaped plus survives: "a+b%2Bc"
  // becomes "a b+c".
  std::ranges::replace(spaced, '+', ' ');
  return percent_decode(spaced);
}

// The escapes must all be bytes again before UTF-8 is judged, since one character can span
// several, as in "%E2%82%AC".
std::string percent_decode(std::string_view bytes) { return utf8_lossy(percent_decode_bytes(bytes)); }

std::string percent_decode_bytes(std::string_view bytes) {
  std::string raw;
  raw.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // An incomplete or non-hex escape such as "%4" or "%zz" stays as written. Decoded bytes are
    // not scanned again, so "%2541" gives "%41".
    if (c == '%' && i + 2 < bytes.size() && hex_value(bytes[i + 1]) >= 0 && hex_value(bytes[i + 2]) >= 0) {
      raw += static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2]));
      i += 2;
    } else {
      raw += c;
    }
  }
  return raw;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three: 4 bytes give 6 / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One left-over byte gives two characters and "==", two give three and "=": "M" becomes
    // "TQ==".
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Padding is required, so unpadded text is refused, while empty text decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::array<int, 4> v{};
    std::size_t padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      // Padding counts only in the last two places of the last group; elsewhere "=" fails in
      // base64_value.
      if (c == '=' && last && i >= 2) {
        ++padding;
        v[i] = 0;
        continue;
      }
      if (padding > 0) return std::nullopt;  // "=" only at the very end
      v[i] = base64_value(c);
      if (v[i] < 0) return std::nullopt;
    }
    const unsigned group = static_cast<unsigned>(v[0]) << 18 | static_cast<unsigned>(v[1]) << 12 |
                           static_cast<unsigned>(v[2]) << 6 | static_cast<unsigned>(v[3]);
    // The bits that padding leaves unused must be zero, so each byte string has one accepted
    // spelling: "TQ==" passes, but "TR==" leaves 0x1000 in the low 16 bits and is refused.
    if ((padding == 1 && (group & 0xffU) != 0) || (padding == 2 && (group & 0xffffU) != 0)) return std::nullopt;
    bytes.push_back(static_cast<char>(group >> 16 & 0xffU));
    if (padding < 2) bytes.push_back(static_cast<char>(group >> 8 & 0xffU));
    if (padding < 1) bytes.push_back(static_cast<char>(group & 0xffU));
  }
  return bytes;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  // The search resumes behind the inserted text, so replacing "a" with "aa" ends. Neither view may
  // point into text, which changes under them.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain = 0;  // the start of the run that needs no escape
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Eight bytes at a time while none is a control character, a quote or a backslash.
    while (at + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, sizeof word);
      constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
      constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
      // Sets the high bit of each byte below 0x20; ~word keeps bytes from 0x80 up out of it. A
      // borrow can also mark the byte above a real hit, which does no harm as a hit only hands
      // over to the byte-by-byte check.
      const std::uint64_t below_space = (word - kOnes * 0x20) & ~word;
      const std::uint64_t quote = word ^ (kOnes * '"');
      const std::uint64_t backslash = word ^ (kOnes * '\\');
      // The XOR made a matching byte zero, and (x - 1) & ~x raises the high bit of a zero byte.
      const std::uint64_t hits = below_space | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
      if ((hits & kHighs) != 0) break;
      at += 8;
    }
    if (at >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the pending plain run before the escape, then starts the next run behind this
    // character.
    out.append(text.substr(plain, at - plain));
    plain = at + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(plain));
  out.push_back('"');
}

std::string png_data_url(std::string_view png_bytes) { return "data:image/png;base64," + base64_encode(png_bytes); }

std::string file_uri(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (plain) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[byte >> 4U]);
      uri.push_back(kHex[byte & 0x0FU]);
    }
  }
  return uri;
}

}  // namespace tesk::core
