/*
 * Checks how a player's cape choice is stored in a properties file and read back. The first tests
 * write and read whole files in a temporary folder; the later ones take the steps singly: parsing
 * a line, escaping a value, and translating between cape keys and stored values. A choice is one
 * "<uuid>.selected=<value>" line, and rewriting it must leave other players' entries as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capes/game_file.h"
#include "capes/official.h"
#include "support/temp_dir.h"

namespace tesk::capes {
namespace {

namespace fs = std::filesystem;
constexpr const char* kUuid = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";

// GoogleTest builds a new fixture object for each test, so each one starts with its own folder and
// locks, and no selections file.
class SelectionFileTest : public ::testing::Test {
 protected:
  fs::path file() const { return cape_selections_path(dir_.path()); }
  core::FileLocks locks_;
  test::TempDir dir_;
};

TEST_F(SelectionFileTest, FirstWriteCreatesTheFoldersAndOneLine) {
  // Reading before the first write is no error: an absent file simply means no choice.
  EXPECT_EQ(read_cape_selection(dir_.path(), kUuid), std::nullopt);
  ASSERT_TRUE(write_cape_selection(locks_, dir_.path(), kUuid, "owned-official:ab"));
  EXPECT_EQ(file(), dir_.path() / "game" / "tesk" / "cape-selections.properties");
  EXPECT_EQ(test::read_file(file()), std::string(kUuid) + ".selected=owned-official\\:ab\n");
  EXPECT_EQ(read_cape_selection(dir_.path(), kUuid), "owned-official:ab");
}

TEST_F(SelectionFileTest, RewriteKeepsOtherLinesAndDropsThePlayersOwn) {
  const std::string u = kUuid;
  test::write_file(file(), "# comment\r\n" + u + ".selected=none\r\n\r\n! other comment\nother.selected=x\n" + u +
                               ".local.selected=y\n  " + u + "\\u002eselected = old\nlast-without-end");
  ASSERT_TRUE(write_cape_selection(locks_, dir_.path(), kUuid, "builtin:tesk/cosmetics/cape/flag/japan.png"));
  EXPECT_EQ(test::read_file(file()), "# comment\r\n\r\n! other comment\nother.selected=x\nlast-without-end\n" + u +
                                         ".selected=builtin\\:tesk/cosmetics/cape/flag/japan.png\n");
}

// Other players' lines come back byte for byte, and a line ending in a
// backslash takes the next one into its property, whatever that one says.
TEST_F(SelectionFileTest, RewriteKeepsOtherBytesAndContinuations) {
  const std::string u = kUuid;
  const std::string ours = u + ".selected=new\n";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // An odd number of backslashes at a line's end continues it, an even number does not. If the
  // file ends inside a continuation, an empty line has to close it before ours is appended;
  // otherwise our entry would become part of the other player's value. After "last=y\" and a lone
  // carriage return, that empty line is "\r\n": a bare "\n" would pair with the carriage return as
  // one line end and leave the continuation open.
  const Case cases[] = {
      {"bytes that are not UTF-8", "other.selected=caf\xE9\xFF\r\n" + u + ".selected=old\n",
       "other.selected=caf\xE9\xFF\r\n" + ours},
      {"a continued line of another", "other.selected=a\\\n  b\n" + u + ".selected=old\n",
       "other.selected=a\\\n  b\n" + ours},
      {"a continuation that looks like ours", "other.selected=a\\\n" + u + ".selected=fake\n",
       "other.selected=a\\\n" + u + ".selected=fake\n" + ours},
      {"our own continued line", u + ".selected=old\\\n    still-old\nother=x\n", "other=x\n" + ours},
      {"a file ending in a continuation", "other.selected=a\\\n", "other.selected=a\\\n\n" + ours},
      {"a file ending in a backslash", "other.selected=a\\", "other.selected=a\\\n\n" + ours},
      {"a comment never continues", "# note\\\n" + u + ".selected=old\n", "# note\\\n" + ours},
      {"an escaped backslash ends the line", "other=a\\\\\n" + u + ".selected=old\n", "other=a\\\\\n" + ours},
      {"lone carriage returns", "other=x\r" + u + ".selected=old\rlast=y\\\r", "other=x\rlast=y\\\r\r\n" + ours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(file(), c.before);
    ASSERT_TRUE(write_cape_selection(locks_, dir_.path(), kUuid, "new"));
    EXPECT_EQ(test::read_file(file()), c.after);
    // Reading back shows that the appended line stands as a property of its own and was not
    // absorbed by the line before it.
    EXPECT_EQ(read_cape_selection(dir_.path(), kUuid), "new");
  }
  // Inside another's value, a line that looks like ours is not ours.
  test::write_file(file(), "other.selected=a\\\n  " + u + ".selected=fake\n");
  EXPECT_EQ(read_cape_selection(dir_.path(), kUuid), std::nullopt);
}

TEST_F(SelectionFileTest, FirstOfTwoLinesIsRead) {
  const std::string u = kUuid;
  // With duplicates the first line wins on reading, although a write removes them both.
  test::write_file(file(), u + ".selected=first\n" + u + ".selected=second\n");
  EXPECT_EQ(read_cape_selection(dir_.path(), kUuid), "first");
  // The blanks that open a continued line are not part of the value, so "a" and "b" join directly.
  test::write_file(file(), u + ".selected=owned-official\\:a\\\n    b\n");
  EXPECT_EQ(read_cape_selection(dir_.path(), kUuid), "owned-official:ab");
}

TEST(PropertiesLine, SeparatorsEscapesAndComments) {
  struct Case {
    const char* line;
    std::optional<std::pair<std::string, std::string>> parsed;
  };
  using P = std::pair<std::string, std::string>;
  const Case cases[] = {
      {"key=value", P{"key", "value"}},
      {"  key  :  value  ", P{"key", "value  "}},
      {"key value", P{"key", "value"}},
      {"\tkey \t= value", P{"key", "value"}},
      {"a\\:b\\=c\\ d=v", P{"a:b=c d", "v"}},
      {"k=\\u00e9", P{"k", "\xC3\xA9"}},
      {"k=\\u+0E9x", P{"k", "\xC3\xA9x"}},
      {"k=a\\uZZ12b", P{"k", "ab"}},
      {"k=\\ud83d\\ude00", P{"k", "\xF0\x9F\x98\x80"}},
      {"k=\\ud83dx", P{"k", "x"}},
      {"k=\\u12", P{"k", "\x12"}},
      {"k=\\t\\n\\r\\f\\\\\\q", P{"k", "\t\n\r\f\\q"}},
      {"k=end\\", P{"k", "end"}},
      {"key", P{"key", ""}},
      {"# comment=1", std::nullopt},
      {"  ! comment", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_properties_line(c.line), c.parsed);
  }
}

TEST(PropertiesValue, EscapesRoundTripThroughTheReader) {
  const std::string values[] = {"owned-official:x", "a!#=\\b", "\xC3\xA9\x7F\x01", "\xF0\x9F\x98\x80 smile"};
  EXPECT_EQ(escape_properties_value("\xC3\xA9"), "\\u00E9");
  // A character above U+FFFF does not fit in four hexadecimal digits, so it is written as a
  // surrogate pair, which the reader joins again.
  EXPECT_EQ(escape_properties_value("\xF0\x9F\x98\x80"), "\\uD83D\\uDE00");
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    const auto parsed = parse_properties_line("k=" + escape_properties_value(value));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->second, value);
  }
}

TEST(SelectionValues, KeysToValuesAndBack) {
  // Three keys change their spelling in the file: "follow" is stored as "official", "official:" as
  // "owned-official:" and "custom:" as "library:". Mixing up the first two would turn following
  // the account into wearing one fixed cape.
  EXPECT_EQ(selection_value("follow"), "official");
  EXPECT_EQ(selection_value("none"), "none");
  EXPECT_EQ(selection_value("official:ab"), "owned-official:ab");
  EXPECT_EQ(selection_value("custom:ab"), "library:ab");
  EXPECT_EQ(selection_value("granted:ab"), "granted:ab");
  EXPECT_EQ(selection_value("animated:3"), "animated:3");
  EXPECT_EQ(selection_value("builtin:tesk/x.png"), "builtin:tesk/x.png");

  // These give three states: an official cape "aa" in use, official capes known but none in use,
  // and, with nullptr, nothing known about them.
  OfficialCapes active{{}, "aa"};
  OfficialCapes idle{};
  struct Case {
    std::optional<std::string> value;
    const OfficialCapes* official;
    std::string worn;
  };
  // This is not the inverse of selection_value. An owned official cape is worn only when the
  // official capes are known, and a library value gives "none" here. No value, "official",
  // "granted:" and "animated:" fall back to the official cape: "official:aa" when one is active,
  // otherwise "follow".
  const Case cases[] = {
      {"none", &active, "none"},
      {"builtin:tesk/x.png", nullptr, "builtin:tesk/x.png"},
      {"owned-official:bb", &active, "official:bb"},
      {"owned-official:bb", nullptr, "none"},
      {"library:cc", nullptr, "none"},
      {std::nullopt, &idle, "follow"},
      {"official", &active, "official:aa"},
      {"granted:dd", &active, "official:aa"},
      {"animated:1", &idle, "follow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("<none>"));
    EXPECT_EQ(worn_key_from_selection(c.value, c.official), c.worn);
  }
}

}  // namespace
}  // namespace tesk::capes
