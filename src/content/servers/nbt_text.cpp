/*
 * Converts between stored string bytes and ordinary UTF-8. The two encodings differ in two places,
 * NUL and characters beyond U+FFFF; both directions handle those here and leave the rest to the
 * core UTF-8 helpers.
 */
#include "content/servers/nbt.h"
#include "core/text.h"

namespace tesk::content::servers {
namespace {

unsigned char byte_at(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

// A three-byte encoded UTF-16 half (ED A0..BF xx) at `at`; nothing otherwise.
std::optional<char32_t> surrogate_at(std::string_view bytes, std::size_t at) {
  // `at` must not lie past the end, or the subtraction wraps. The caller looks for a second half
  // only after a first one has filled its three bytes.
  if (bytes.size() - at < 3 || byte_at(bytes, at) != 0xED) return std::nullopt;
  const unsigned char second = byte_at(bytes, at + 1);
  const unsigned char third = byte_at(bytes, at + 2);
  if (second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80) return std::nullopt;
  // ED A0 BD gives 0xD000 | 0x800 | 0x3D = 0xD83D.
  return static_cast<char32_t>(0xD000 | ((second & 0x3F) << 6) | (third & 0x3F));
}

void append_three_bytes(std::string& out, char32_t unit) {
  out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
  out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
}

}  // namespace

std::string nbt_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at >= 2 && byte_at(bytes, at) == 0xC0 && byte_at(bytes, at + 1) == 0x80) {
      out.push_back('\0');
      at += 2;
      continue;
    }
    // Only a high half directly followed by a low one is joined: D83D and DE00 make 0x10000 +
    // 0xF400 + 0x200 = U+1F600. A half without its partner falls through to the general decoder.
    if (const auto high = surrogate_at(bytes, at); high && *high < 0xDC00) {
      if (const auto low = surrogate_at(bytes, at + 3); low && *low >= 0xDC00) {
        core::append_utf8(out, 0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00));
        at += 6;
        continue;
      }
    }
    const auto scalar = core::next_utf8_scalar(bytes, at);
    core::append_utf8(out, scalar.value);
    at += scalar.length;
  }
  return out;
}

NbtString nbt_string(std::string_view text) {
  NbtString out;
  out.bytes.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto scalar = core::next_utf8_scalar(text, at);
    at += scalar.length;
    if (scalar.value == 0) {
      // NUL becomes two non-zero bytes, so no zero byte appears in the stored string.
      out.bytes.append("\xC0\x80");
    } else if (scalar.value >= 0x10000) {
      const char32_t offset = scalar.value - 0x10000;
      append_three_bytes(out.bytes, 0xD800 + (offset >> 10));
      append_three_bytes(out.bytes, 0xDC00 + (offset & 0x3FF));
    } else {
      core::append_utf8(out.bytes, scalar.value);
    }
  }
  return out;
}

}  // namespace tesk::content::servers
