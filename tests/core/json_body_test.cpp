#include "core/json_body.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_document.h"

namespace tesk::core {
namespace {

std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
  return text + "0" + std::string(depth, '}');
}

// Both readers draw the line at the same depth, and brackets inside strings
// never count towards it.
TEST(JsonDepthTest, BothReadersRefuseDeeperThanTheLimitOnly) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {arrays(kMaxJsonDepth), true},
      {arrays(kMaxJsonDepth + 1), false},
      {objects(kMaxJsonDepth), true},
      {objects(kMaxJsonDepth + 1), false},
      {"[" + objects(100'000) + "]", false},
      {"[" + arrays(400) + "," + arrays(400) + "]", true},  // siblings do not add up
      {"[\"" + std::string(100'000, '[') + "\"]", true},
      {"[\"\\\"" + std::string(100'000, '{') + "\"]", true},  // an escaped quote does not end the string
  };
  for (const auto& [text, accepted] : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_EQ(json_depth_within(text), accepted);
    const auto value = parse_json(text);
    EXPECT_EQ(value.has_value(), accepted);
    const auto document = parse_json_document(text);
    EXPECT_EQ(document.has_value(), accepted);
    if (!accepted) {
      EXPECT_EQ(value.error(), "JSON nested deeper than 512 levels");
      EXPECT_EQ(document.error(), "JSON nested deeper than 512 levels");
      EXPECT_TRUE(parse_json_body(text).is_null());
    }
  }
}

// A raw NUL byte is never JSON: not white space, and inside a string it would
// have to be escaped. Neither reader may take it for the end of the text.
TEST(JsonNulTest, BothReadersRefuseARawNulAnywhere) {
  using namespace std::string_literals;
  for (const auto& text : {"{}\0"s, "{}\0garbage"s, "\0{}"s, "{\"a\":\"b\0c\"}"s, "[1,\0 2]"s}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_FALSE(parse_json(text).has_value());
    EXPECT_FALSE(parse_json_document(text).has_value());
  }
  EXPECT_TRUE(parse_json_document("{\"a\":\"b\\u0000c\"}").has_value()) << "an escaped NUL is fine";
}

}  // namespace
}  // namespace tesk::core
