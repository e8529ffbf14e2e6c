#include "core/text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tesk::core {
namespace {

TEST(DecodeFormComponentTest, Cases) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"a+b", "a b"},
      {"%41", "A"},
      {"%4a%4A", "JJ"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz1", "%zz1"},
      {"%4g", "%4g"},
      {"a%2Bb", "a+b"},
      {"caf%C3%A9", "caf\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},  // the byte 0xFF is no UTF-8
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_form_component(c.input), c.expected) << c.input;
}

TEST(DecodeTextTest, Utf8StaysAndWindows1252IsConverted) {
  EXPECT_EQ(decode_text("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xC3\xA9 \xE2\x82\xAC");
  // "café €" as a Windows machine saves it in its legacy code page.
  EXPECT_EQ(decode_text("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(decode_text(""), "");
}

TEST(Utf8Test, LossyReplacesEachMaximalInvalidPart) {
  EXPECT_EQ(utf8_lossy("a\xF0\x9F\x98z"), "a\xEF\xBF\xBDz");                      // a cut 4-byte sequence
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // an overlong form
  EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));
}

TEST(Utf8Test, LongAsciiRunsAroundAFaultAreStillChecked) {
  const std::string ascii(21, 'a');
  const std::pair<std::string, bool> cases[] = {
      {ascii, true},
      {ascii + "\xC3\xA9" + ascii, true},
      {ascii + "\xC3" + ascii, false},          // a cut sequence between two runs
      {ascii + "\xED\xA0\x80" + ascii, false},  // a surrogate
      {ascii + ascii + "\xFF", false},          // the last byte
      {"\x80" + ascii, false},                  // the first byte
      {std::string(8, 'a') + "\xF0\x9F\x98\x80" + std::string(8, 'b'), true},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

TEST(JsonStringTest, EscapedAsTheJsonLibraryWritesIt) {
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) every_ascii.push_back(static_cast<char>(c));
  const std::string cases[] = {
      "",
      "plain",
      every_ascii,
      "quote \" and \\ backslash",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "\x7F\x1F\x00end",
      "tab\tline\nfeed\r\x08\x0C",
  };
  for (const auto& text : cases) {
    std::string ours;
    append_json_string(ours, text);
    EXPECT_EQ(ours, nlohmann::json(text).dump()) << text;
  }
}

TEST(Utf8Test, BlankMeansNothingLeftAfterTrimming) {
  for (const std::string_view text : {"", " \t\n", "\xE3\x80\x80 \xE2\x80\xA8", " x ", "\xFF", " \xC2"})
    EXPECT_EQ(is_blank(text), trim_unicode_whitespace(text).empty()) << text;
  EXPECT_TRUE(is_blank(" \xE2\x80\xA8 "));
  EXPECT_FALSE(is_blank("  \xC2\xA0x"));
}

TEST(Utf8Test, TrimAndFirstScalarsCountCharactersNotBytes) {
  EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80 \t x y\xC2\xA0\n"), "x y");
  EXPECT_EQ(trim_unicode_whitespace(" \xE2\x80\xA8 "), "");
  EXPECT_EQ(first_scalars("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(first_scalars("ab", 5), "ab");
}

TEST(PngDataUrlTest, Base64WithPadding) {
  EXPECT_EQ(png_data_url(""), "data:image/png;base64,");
  EXPECT_EQ(png_data_url("\x89PNG"), "data:image/png;base64,iVBORw==");
  EXPECT_EQ(base64_encode("ab"), "YWI=");
  EXPECT_EQ(base64_encode("abc"), "YWJj");
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Base64DecodeTest, StrictForm) {
  EXPECT_EQ(base64_decode("YWI="), "ab");
  EXPECT_EQ(base64_decode("//4A"), std::string("\xff\xfe\x00", 3));
  EXPECT_EQ(base64_decode(""), "");
  for (const char* bad : {"YWI", "YW=I", "YWJ=", "Y*I=", "YWI=YWI="}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(ReplaceAllTest, Cases) {
  struct Case {
    std::string text;
    std::string_view from;
    std::string_view to;
    std::string expected;
  };
  const Case cases[] = {
      {"token abc and abc", "abc", "***", "token *** and ***"},
      {"aaa", "a", "aa", "aaaaaa"},  // a replacement holding the text is not searched again
      {"unchanged", "", "x", "unchanged"},
      {"C:/Users/me/x C:/Users/me", "C:/Users/me", "<home>", "<home>/x <home>"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    replace_all(text, c.from, c.to);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tesk::core
