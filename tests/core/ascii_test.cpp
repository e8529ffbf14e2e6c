/*
 * Checks the character helpers at the edges of their ranges and, for single bytes, over all 256
 * values. The text helpers must change or ignore case for A-Z only and leave UTF-8 bytes alone.
 */
#include "core/ascii.h"

#include <gtest/gtest.h>

namespace tesk::core {
namespace {

TEST(AsciiTest, CharacterClasses) {
  struct Case {
    char32_t c;
    bool control;
  };
  // Both control ranges are tested at their ends: up to 0x1F, and from 0x7F to 0x9F. The invisible
  // 0x200B is not a control character.
  const Case controls[] = {{0x00, true}, {0x1F, true},  {0x20, false}, {'~', false},   {0x7F, true},
                           {0x9F, true}, {0xA0, false}, {0xE9, false}, {0x200B, false}};
  for (const auto& c : controls) EXPECT_EQ(is_control(c.c), c.control) << static_cast<unsigned>(c.c);

  // The counter is an int because a char could not reach 256; where char is signed, bytes from 128
  // up arrive as negative values.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool digit = b >= '0' && b <= '9';
    EXPECT_EQ(is_ascii_digit(c), digit) << b;
    EXPECT_EQ(is_hex_digit(c), digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F')) << b;
    // Only A-Z move, whatever the byte: UTF-8 text keeps its other bytes.
    EXPECT_EQ(to_lower_ascii(c), b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c) << b;
  }
}

TEST(AsciiTest, Texts) {
  EXPECT_EQ(lowered_ascii("Content-TYPE \xC3\x89t\xC3\xA9 09AF"), "content-type \xC3\x89t\xC3\xA9 09af");
  EXPECT_EQ(lowered_ascii(""), "");
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  const Case cases[] = {{"Content-Length", "content-length", true},
                        {"ABCdef", "abcDEF", true},
                        {"", "", true},
                        {"abc", "abcd", false},
                        {"\xC3\x89", "\xC3\xA9", false},  // not ASCII: no case
                        {"a-b", "a_b", false}};
  for (const auto& c : cases) EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace tesk::core
