// The text forms of pack files: descriptions, options.txt lines and arrays,
// and the JSON nesting cap.

#include <gtest/gtest.h>

#include <string>

#include "content/packs/pack_text.h"

namespace tesk::content::packs {
namespace {

TEST(PackText, FlattensTextComponents) {
  struct Case {
    const char* json;
    std::string flat;
  };
  const Case cases[] = {
      {R"({"text":"A ","extra":[{"text":"B","color":"gold"},{"text":"C","color":"#ff0000","bold":true}]})",
       "A \xC2\xA7"
       "6BC"},
      {R"(["x",1,true,null])", "x1true"},
      {R"("plain")", "plain"},
      {R"(2.5)", "2.5"},
      {R"({"color":"Gold","text":"t"})", "t"},  // colour names are exact
      {R"({"color":"dark_gray","text":5})",
       "\xC2\xA7"
       "8"},  // a non-text "text" adds nothing
      {R"({"extra":"no list","text":"k"})", "k"},
      {R"(null)", ""},
  };
  for (const auto& c : cases) {
    const auto value = parse_pack_json(c.json);
    ASSERT_TRUE(value) << c.json;
    EXPECT_EQ(flatten_text_component(*value), c.flat) << c.json;
  }
}

TEST(PackText, SplitsLinesAndKeepsTheLineEnding) {
  struct Case {
    std::string bytes;
    std::vector<std::string_view> lines;
    bool crlf;
  };
  const Case cases[] = {
      {"", {}, true},
      {"a", {"a"}, false},
      {"a\nb\n", {"a", "b"}, false},
      {"a\r\nb", {"a", "b"}, true},
      {"a\n\nb\r", {"a", "", "b"}, false},
      {"a\r\n\r\n", {"a", ""}, true},
  };
  for (const auto& c : cases) {
    const auto split = split_text_lines(c.bytes);
    EXPECT_EQ(split.lines, c.lines) << c.bytes;
    EXPECT_EQ(split.crlf, c.crlf) << c.bytes;
  }
}

TEST(PackText, WritesPackArraysInPureAscii) {
  EXPECT_EQ(pack_list_json({}), "[]");
  EXPECT_EQ(pack_list_json({"a.zip", "b"}), R"(["a.zip","b"])");
  EXPECT_EQ(pack_list_json({"\xC3\x89t\xC3\xA9.zip"}), R"(["\u00c9t\u00e9.zip"])");
  EXPECT_EQ(pack_list_json({"\xF0\x9F\x98\x80"}), R"(["\ud83d\ude00"])");
  EXPECT_EQ(pack_list_json({"q\"b\\\x01"}), R"(["q\"b\\\u0001"])");
}

TEST(PackText, RefusesJsonNestedDeeperThanTheCap) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_pack_json(nested(kMaxJsonNesting)));
  EXPECT_FALSE(parse_pack_json(nested(kMaxJsonNesting + 1)));
  // A pack.mcmeta of nested arrays as large as the read limit is refused, not walked.
  EXPECT_FALSE(parse_pack_json(nested(131'072)));
  // Brackets inside strings are text.
  EXPECT_TRUE(parse_pack_json("\"" + std::string(500, '[') + "\""));
  EXPECT_FALSE(parse_pack_json("{} trailing"));
}

}  // namespace
}  // namespace tesk::content::packs
