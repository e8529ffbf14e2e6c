#include <gtest/gtest.h>

#include "game/launch/redact.h"

namespace tesk::game {
namespace {

TEST(RedactLogLineTest, MasksTokensOptionsAndBearerValues) {
  const std::pair<std::string, std::string> cases[] = {
      {"--accessToken abc.def-1 --username Steve", "--accessToken *** --username Steve"},
      {R"(--accessToken "a b c" --username Steve)", "--accessToken *** --username Steve"},
      {"--REFRESHTOKEN\txyz", "--REFRESHTOKEN\t***"},
      {"--accessToken=abc", "--accessToken=***"},
      {"Authorization: Bearer eyJ.a_b~c+d/e=f-g, next", "Authorization: Bearer ***, next"},
      {"bearer abc!def", "bearer ***!def"},
      {"token=abc;rest", "token=***;rest"},
      {"refreshToken : xyz", "refreshToken : ***"},
      {"SESSION=abc", "SESSION=***"},
      {"{\"accessToken\":\"v\"}", "{\"accessToken\":\"v\"}"},  // quoted key: the quote stands before the colon
      {"accessToken: abc, clientToken=def}", "accessToken: ***, clientToken=***}"},
      {"[token=abc] (session:xyz)", "[token=***] (session:***)"},
      {"token\v=abc", "token\v=***"},  // \s includes the vertical tab
      {"mytoken=abc", "mytoken=abc"},  // no word boundary before token
      {"sessionTokenX=abc", "sessionTokenX=abc"},
      {"tokens=abc", "tokens=abc"},
      {"nothing to hide here", "nothing to hide here"},
      {"", ""},
      {"OUT caf\xc3\xa9 token=\xc3\xa9t\xc3\xa9 ok", "OUT caf\xc3\xa9 token=*** ok"},
      {"[12:00:00] [Client thread/INFO]: SeSsIoN: abc", "[12:00:00] [Client thread/INFO]: SeSsIoN: ***"},
      {"x TOKEN=abc", "x TOKEN=***"},
      {"BEARER abc", "BEARER ***"},
      {"x --clientToken abc", "x --clientToken ***"},
      {"[12:00:00] [Client thread/INFO]: Loaded chunk section 7 of the world",
       "[12:00:00] [Client thread/INFO]: Loaded chunk section 7 of the world"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_log_line(in), out) << in;
}

TEST(RedactLogLineTest, LongLinesAndManyMatches) {
  std::string in;
  std::string out;
  for (int i = 0; i < 500; ++i) {
    in += "token=v" + std::to_string(i) + " ";
    out += "token=*** ";
  }
  EXPECT_EQ(redact_log_line(in), out);
}

// The quick look for where a mask could match must never skip a line that a
// mask changes: keys, options and Bearer in every case, with and without the
// white space, separators and word boundaries the masks care about, at every
// offset of the sixteen bytes the look takes at once.
TEST(RedactLogLineTest, TheQuickLookAgreesWithEveryMask) {
  const std::string_view befores[] = {"", "x", "[", "-", "--", " "};
  const std::string_view keys[] = {"token",         "Session",   "accessTOKEN", "mytoken",     "sessionTokenX",
                                   "bearer",        "BEARER",    "Bearer\t",    "clientToken", "bear",
                                   "--clientToken", "--session", "tokens"};
  const std::string_view separators[] = {"", " ", "=", " : ", "\t=", "\v", "\r\n", ":", " \f "};
  const std::string_view values[] = {
      "abc", "\"a b\" tail", "", "x;y", "eyJ.a-b/c=", "***", "v --refreshToken \"q r\" Bearer z"};
  for (std::size_t offset = 0; offset <= 16; ++offset) {
    for (const auto before : befores) {
      for (const auto key : keys) {
        for (const auto separator : separators) {
          for (const auto value : values) {
            const std::string line = std::string(offset, '.') + std::string(before) + std::string(key) +
                                     std::string(separator) + std::string(value);
            ASSERT_EQ(redact_log_line(line), redact_log_line_every_mask(line)) << line;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tesk::game
