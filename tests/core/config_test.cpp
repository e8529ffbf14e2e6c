/*
 * Pins down how settings are cleaned, read and written, mostly as tables whose records are built
 * by editing a copy of the defaults. Text goes through parse_config_text into a Config that is not
 * yet clamped; load_config then normalises it or falls back to the defaults, and save_config_file
 * writes the pretty form. Tests that touch the disk share a fixture that points an environment
 * variable at a temporary folder. They also follow the fate of an unreadable file: loading leaves
 * it alone, while saving over it first tries to put its bytes aside.
 */
#include "core/config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>

#include "core/config_json.h"
#include "support/temp_dir.h"

namespace tesk::core {

// Failures show the record as its JSON instead of raw bytes.
static void PrintTo(const Config& config, std::ostream* out) { *out << serialize_config(config); }

namespace {

namespace fs = std::filesystem;
using Edit = std::function<void(Config&)>;

// The edit works on a fresh copy of the defaults, so a row names just the fields it changes and
// the rest are still compared.
Config defaults_with(const Edit& edit) {
  Config config = default_config();
  edit(config);
  return config;
}

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// A folder of its own as TESK_DATA_ROOT, so config_path() points inside it.
class ConfigFileTest : public ::testing::Test {
 protected:
  fs::path file() const { return config_path(); }
  fs::path bad_copy() const { return dir_.path() / "config" / "Config.json.bad"; }
  void write(const std::string& bytes) const { test::write_file(file(), bytes); }

  test::TempDir dir_;
  // Must stay below dir_: members are initialised in declaration order, and this initialiser reads
  // the path of the folder. Swapped, it would use a member that is not yet constructed.
  test::ScopedEnv env_{"TESK_DATA_ROOT", dir_.path().c_str()};
};

// ---------------------------------------------------------------- normalise

struct NormalizeCase {
  const char* name;
  Edit input;
  // Applied to the defaults, not to the input, so an edit that does nothing says that the bad
  // value falls back to its default. Theme 7, for example, must end as 0 and not as the nearest
  // allowed value, 6.
  Edit expected;
};

TEST(ConfigNormalizeTest, ClampsRangesAndWhitelists) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Catches a clamp that narrows the value first: cut to 32 bits this would become -1, and the
  // window would be dropped instead of capped at 7680x4320.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Numbers get two treatments. Memory, glass strength and positive window sizes move to the
  // nearest limit, so 64 becomes 8 and 100x100 becomes 320x240; a theme or name off its list
  // returns to the default. A window is judged as a pair: 1920x0 loses both sides. Feet are judged
  // one by one, so an infinite x leaves a valid y in place.
  const NormalizeCase cases[] = {
      {"memory 0", [](Config& c) { c.memoryGb = 0; }, [](Config& c) { c.memoryGb = 1; }},
      {"memory 64", [](Config& c) { c.memoryGb = 64; }, [](Config& c) { c.memoryGb = 8; }},
      {"memory lowest", [&](Config& c) { c.memoryGb = kMin; }, [](Config& c) { c.memoryGb = 1; }},
      {"memory 8 kept", [](Config& c) { c.memoryGb = 8; }, [](Config& c) { c.memoryGb = 8; }},
      {"theme 7", [](Config& c) { c.themeId = 7; }, [](Config&) {}},
      {"theme -1", [](Config& c) { c.themeId = -1; }, [](Config&) {}},
      {"theme 6 kept", [](Config& c) { c.themeId = 6; }, [](Config& c) { c.themeId = 6; }},
      {"glass 300", [](Config& c) { c.glassStrength = 300; }, [](Config& c) { c.glassStrength = 200; }},
      {"glass -5", [](Config& c) { c.glassStrength = -5; }, [](Config& c) { c.glassStrength = 0; }},
      {"window 100x100", [](Config& c) { c.windowWidth = 100, c.windowHeight = 100; },
       [](Config& c) { c.windowWidth = 320, c.windowHeight = 240; }},
      {"window 1920x0", [](Config& c) { c.windowWidth = 1920, c.windowHeight = 0; }, [](Config&) {}},
      {"window 0x1080", [](Config& c) { c.windowWidth = 0, c.windowHeight = 1080; }, [](Config&) {}},
      {"window -1x1080", [](Config& c) { c.windowWidth = -1, c.windowHeight = 1080; }, [](Config&) {}},
      {"window 9000x5000", [](Config& c) { c.windowWidth = 9000, c.windowHeight = 5000; },
       [](Config& c) { c.windowWidth = 7680, c.windowHeight = 4320; }},
      {"window largest", [&](Config& c) { c.windowWidth = kMax, c.windowHeight = kMax; },
       [](Config& c) { c.windowWidth = 7680, c.windowHeight = 4320; }},
      {"window 1920x1080 kept", [](Config& c) { c.windowWidth = 1920, c.windowHeight = 1080; },
       [](Config& c) { c.windowWidth = 1920, c.windowHeight = 1080; }},
      {"language kept", [](Config& c) { c.language = "zh_tw"; }, [](Config& c) { c.language = "zh_tw"; }},
      {"language case", [](Config& c) { c.language = "JA_JP"; }, [](Config&) {}},
      {"language hyphen", [](Config& c) { c.language = "ja-jp"; }, [](Config&) {}},
      {"language blank", [](Config& c) { c.language = " ja_jp"; }, [](Config&) {}},
      {"language unknown", [](Config& c) { c.language = "fr_fr"; }, [](Config&) {}},
      {"channels beta kept", [](Config& c) { c.gameChannel = "beta", c.launcherChannel = "beta"; },
       [](Config& c) { c.gameChannel = "beta", c.launcherChannel = "beta"; }},
      {"channels unknown", [](Config& c) { c.gameChannel = "Beta", c.launcherChannel = "nightly"; }, [](Config&) {}},
      {"channels empty", [](Config& c) { c.gameChannel = "", c.launcherChannel = ""; }, [](Config&) {}},
      {"action last kept", [](Config& c) { c.avatarAction = "elytra"; }, [](Config& c) { c.avatarAction = "elytra"; }},
      {"action case", [](Config& c) { c.avatarAction = "Wave"; }, [](Config&) {}},
      {"action unknown", [](Config& c) { c.avatarAction = "jump"; }, [](Config&) {}},
      {"feet not finite", [&](Config& c) { c.backdropFootX = kNan, c.backdropFootY = -kInf; }, [](Config&) {}},
      {"feet infinite x", [&](Config& c) { c.backdropFootX = kInf, c.backdropFootY = 0.5; },
       [](Config& c) { c.backdropFootY = 0.5; }},
      {"feet clamped", [](Config& c) { c.backdropFootX = 0.0, c.backdropFootY = 1.0; },
       [](Config& c) { c.backdropFootX = 0.05, c.backdropFootY = 0.95; }},
      {"feet below", [](Config& c) { c.backdropFootX = -3.0, c.backdropFootY = 0.3; },
       [](Config& c) { c.backdropFootX = 0.05, c.backdropFootY = 0.3; }},
      {"switches untouched",
       [](Config& c) {
         c.fullscreen = true, c.sceneDaylight = false, c.lowSpec = true, c.capeAccent = true, c.siteScene = false;
       },
       [](Config& c) {
         c.fullscreen = true, c.sceneDaylight = false, c.lowSpec = true, c.capeAccent = true, c.siteScene = false;
       }},
      {"title trimmed", [](Config& c) { c.gameWindowTitle = "\xE3\x80\x80 My game \t"; },
       [](Config& c) { c.gameWindowTitle = "My game"; }},
      // Invalid bytes would not survive the file; they become U+FFFD now.
      {"title invalid utf-8", [](Config& c) { c.gameWindowTitle = "bad \xFF"; },
       [](Config& c) { c.gameWindowTitle = "bad \xEF\xBF\xBD"; }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(normalize_config(defaults_with(test.input)), defaults_with(test.expected));
  }
  // The defaults must pass through unchanged; the rows above lean on that, since the records they
  // expect are not normalised themselves.
  EXPECT_EQ(normalize_config(default_config()), default_config());
}

TEST(ConfigNormalizeTest, EveryAvatarActionIsKept) {
  ASSERT_EQ(kAvatarActions.front(), "idle");
  for (const auto action : kAvatarActions) {
    Config config = default_config();
    config.avatarAction = std::string(action);
    EXPECT_EQ(normalize_config(config).avatarAction, action);
  }
}

TEST(ConfigNormalizeTest, TitleKeepsSixtyFourScalarsNotBytes) {
  // Two-, three- and four-byte characters, 70 of them.
  const std::string unit = "\xC3\xA9\xE8\xAA\x9E\xF0\x9F\x98\x80";
  Config config = default_config();
  // 23 units of three characters and one more make 70 scalars in 209 bytes. The blanks on both
  // sides must not count towards the limit.
  config.gameWindowTitle = "  " + repeat(unit, 23) + "\xC3\xA9" + "  ";
  // 21 units and one character are 64 scalars but 191 bytes; the cut falls inside a unit without
  // splitting a character.
  EXPECT_EQ(normalize_config(config).gameWindowTitle, repeat(unit, 21) + "\xC3\xA9");
}

TEST(ConfigNormalizeTest, GameRootMustBeAnAbsoluteFolder) {
  // The path is trimmed first, the ideographic space U+3000 included, and then has to begin with a
  // slash. A leading tilde is not expanded, so that path is emptied like a relative one.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/x/game", "/home/x/game"},
      {" \t/home/x/my game\xE3\x80\x80\n", "/home/x/my game"},
      {"/", "/"},
      {"game", ""},
      {"./game", ""},
      {"~/game", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    Config config = default_config();
    config.gameRoot = input;
    EXPECT_EQ(normalize_config(config).gameRoot, expected);
  }
}

TEST(ConfigNormalizeTest, JvmArgsControlsSeparateOrVanish) {
  // White-space controls turn into one blank each, so a carriage return with a line feed leaves
  // two; other controls, C0, DEL and C1 alike, vanish without a gap. U+0085 lies in the C1 range
  // but counts as white space. The explicit length of 5 lets the embedded NUL into the string,
  // where a plain literal would end at it.
  const std::pair<std::string, std::string> cases[] = {
      {"-Xss1m\t-XX:+UseG1GC", "-Xss1m -XX:+UseG1GC"},
      {"-a\r\n-b\v-c\f-d", "-a  -b -c -d"},
      {"-a\xC2\x85-b", "-a -b"},  // U+0085 is white space
      {std::string("-a\x01\x1F\x7F", 5) + "-b", "-a-b"},
      {std::string("-a\0-b", 5), "-a-b"},
      {"-a\xC2\x80\xC2\x9F-b", "-a-b"},  // C1 controls
      {"\t\n -a \xC2\xA0\xE3\x80\x80", "-a"},
      {"\x01 -a", "-a"},  // removed first, then trimmed
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    Config config = default_config();
    config.jvmArgs = input;
    EXPECT_EQ(normalize_config(config).jvmArgs, expected);
  }
  // The limit counts scalars, after the trim.
  Config config = default_config();
  config.jvmArgs = " \t-D" + repeat("\xC3\xA9", 600);
  // After the trim 602 scalars are left, and the limit of 512 keeps the two of "-D" and 510 of the
  // others, which is 1022 bytes.
  EXPECT_EQ(normalize_config(config).jvmArgs, "-D" + repeat("\xC3\xA9", 510));
}

// ---------------------------------------------------------------- reading

TEST(ConfigFieldTest, IndexFollowsKeyOrder) {
  // The index is also the place of the value in the array form of the settings, so moving a key
  // changes what an existing array means.
  EXPECT_EQ(config_field("gameWindowTitle"), 0u);
  EXPECT_EQ(config_field("memoryGb"), 1u);
  EXPECT_EQ(config_field("jvmArgs"), 12u);
  EXPECT_EQ(config_field("siteScene"), 18u);
  EXPECT_EQ(config_field("MemoryGb"), std::nullopt);
  EXPECT_EQ(config_field(""), std::nullopt);
  for (std::size_t i = 0; i < kConfigFieldCount; ++i) EXPECT_EQ(config_field(kConfigKeys[i]), i);
}

// Every case also sets a valid language: a bad value must cost all settings,
// not just its own.
TEST_F(ConfigFileTest, AnyErrorLoadsAllDefaults) {
  // Twenty entries for nineteen fields: the surplus one makes the array invalid, although the
  // first nineteen would fit.
  const std::string kTooLong =
      R"(["",2,0,70,"ja_jp","","stable","stable","idle",0,0,false,"",true,0.625,0.78,false,false,true,1])";
  // The rows cover whole numbers written as floating point, integers one step outside int64, 1e400
  // beyond the range of double, keys given twice even if equal or unknown, a byte order mark, and
  // text after the document. The trailing form feed fails because JSON white space is just blank,
  // tab, line feed and carriage return. The bare scalars are valid JSON but neither object nor
  // array.
  const std::string cases[] = {
      R"({"language":"ja_jp","memoryGb":4.0})",
      R"({"language":"ja_jp","memoryGb":1e2})",
      R"({"language":"ja_jp","memoryGb":null})",
      R"({"language":"ja_jp","memoryGb":"4"})",
      R"({"language":"ja_jp","memoryGb":9223372036854775808})",
      R"({"language":"ja_jp","themeId":-9223372036854775809})",
      R"({"language":"ja_jp","fullscreen":1})",
      R"({"language":"ja_jp","siteScene":"true"})",
      R"({"language":"ja_jp","gameRoot":null})",
      R"({"language":"ja_jp","jvmArgs":["-Xss1m"]})",
      R"({"language":"ja_jp","backdropFootX":"0.5"})",
      R"({"language":"ja_jp","backdropFootY":1e400})",
      R"({"language":"ja_jp","language":"ja_jp"})",
      R"({"memoryGb":4,"language":"ja_jp","memoryGb":4})",
      R"({"language":"ja_jp","x":1,"x":2})",
      "\xEF\xBB\xBF{\"language\":\"ja_jp\"}",
      R"({"language":"ja_jp"} x)",
      R"({"language":"ja_jp"}{})",
      "{\"language\":\"ja_jp\"}\f",
      R"({"language":"ja_jp",})",
      "// note\n{\"language\":\"ja_jp\"}",
      R"({'language':'ja_jp'})",
      R"(["",4.5,0,70,"ja_jp"])",
      kTooLong,
      R"("ja_jp")",
      "42",
      "null",
      "true",
      "",
      " \n ",
      // Deep enough to exhaust the stack of anything that walks it recursively.
      R"({"language":"ja_jp","x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
  };
  for (const auto& text : cases) {
    // Cuts the label short, since the last row is over 200,000 bytes long.
    SCOPED_TRACE(text.substr(0, 120));
    const auto parsed = parse_config_text(text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_FALSE(parsed.error().empty());
    write(text);
    // The same text read from disk gives the defaults with no sign of an error; the reason is
    // visible through parse_config_text alone.
    EXPECT_EQ(load_config(), default_config());
    // Loading never rewrites the file, and never keeps a copy either.
    EXPECT_EQ(test::read_file(file()), text);
    EXPECT_FALSE(fs::exists(bad_copy()));
  }
}

struct ReadCase {
  std::string text;
  Edit expected;  // as read, before normalising
};

TEST_F(ConfigFileTest, ValidTextFillsMissingValuesWithDefaults) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // Unknown keys are ignored whatever they hold, and key names are case-sensitive, so "Language"
  // leaves the default in place. Integer fields take the full int64 range; floating fields also
  // take integers, so 1 is read as 1.0. An array fills fields from the front: ["Title",4] sets the
  // first two and leaves the other seventeen at their defaults.
  const ReadCase cases[] = {
      {R"({"language":"ja_jp"})", [](Config& c) { c.language = "ja_jp"; }},
      {" \t\r\n{\"language\":\"ja_jp\"}\r\n ", [](Config& c) { c.language = "ja_jp"; }},
      {R"({"Language":"zh_cn","theme":5,"extra":{"a":[1,{"b":null}]},"memoryGb":4})",
       [](Config& c) { c.memoryGb = 4; }},
      {R"({"memoryGb":9223372036854775807,"themeId":-9223372036854775808,"glassStrength":-0})",
       [&](Config& c) { c.memoryGb = kMax, c.themeId = kMin, c.glassStrength = 0; }},
      {R"({"backdropFootX":1,"backdropFootY":-2.5e-1})",
       [](Config& c) { c.backdropFootX = 1.0, c.backdropFootY = -0.25; }},
      {R"({"backdropFootX":18446744073709551615})", [](Config& c) { c.backdropFootX = 18446744073709551615.0; }},
      {R"({"gameWindowTitle":"a\"b\\c\u00e9\ud83d\ude00\n"})",
       [](Config& c) { c.gameWindowTitle = "a\"b\\c\xC3\xA9\xF0\x9F\x98\x80\n"; }},
      {"{}", [](Config&) {}},
      {"[]", [](Config&) {}},
      {R"(["Title",4])", [](Config& c) { c.gameWindowTitle = "Title", c.memoryGb = 4; }},
      {R"(["T",3,4,50,"en_us","/g","beta","beta","run",800,600,true,"-Xss1m",false,0.25,0.5,true,true,false])",
       [](Config& c) {
         c = Config{"T", 3,    4,        50,    "en_us", "/g", "beta", "beta", "run", 800,
                    600, true, "-Xss1m", false, 0.25,    0.5,  true,   true,   false};
       }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    const Config expected = defaults_with(test.expected);
    const auto parsed = parse_config_text(test.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, expected);
    write(test.text);
    // Reading and normalising are separate steps: a memoryGb of 9223372036854775807 is parsed
    // unchanged and becomes 8 on load, and a backdropFootY of -0.25 becomes 0.05.
    EXPECT_EQ(load_config(), normalize_config(expected));
  }
}

TEST_F(ConfigFileTest, MissingOrUnreadableFileLoadsDefaults) {
  EXPECT_EQ(load_config(), default_config());
  // A folder takes the file's place, so the path now exists yet cannot be read as text; the call
  // above covered a path that does not exist.
  fs::create_directories(file());
  EXPECT_EQ(load_config(), default_config());
}

TEST_F(ConfigFileTest, LegacyCodePageFileStillReads) {
  // Windows-1252: E9 is "é", 80 is the euro sign.
  write("{\"gameWindowTitle\":\"Caf\xE9 \x80\",\"memoryGb\":6}");
  const Config loaded = load_config();
  EXPECT_EQ(loaded.gameWindowTitle, "Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(loaded.memoryGb, 6);
}

TEST(ConfigFromJsonTest, AppliesTheSameTypedRulesToADocument) {
  using nlohmann::json;
  // Documents built in code hold unsigned numbers the text reader never yields.
  EXPECT_EQ(config_from_json(json{{"memoryGb", 4u}}).value().memoryGb, 4);
  // A negative amount passes here, because this step checks the type and the int64 range; the
  // clamp to 1 belongs to normalize_config.
  EXPECT_EQ(config_from_json(json{{"memoryGb", -3}}).value().memoryGb, -3);
  EXPECT_EQ(config_from_json(json{{"backdropFootX", 1u}}).value().backdropFootX, 1.0);
  // The unsigned maximum does not fit int64, 4.0 is a floating value in an integer field, and the
  // array has a twentieth entry. A discarded value is what the JSON library returns from a failed
  // parse without exceptions, so it has to be refused too.
  const json bad[] = {
      json{{"memoryGb", std::numeric_limits<std::uint64_t>::max()}},
      json{{"memoryGb", 4.0}},
      json{{"lowSpec", nullptr}},
      json{{"avatarAction", 3}},
      json(json::value_t::discarded),
      json("text"),
      json::array({"", 2,     0,  70,   "",    "",   "stable", "stable", "idle", 0,
                   0,  false, "", true, 0.625, 0.78, false,    false,    true,   nullptr}),
  };
  for (const auto& value : bad) {
    SCOPED_TRACE(value.dump());
    const auto result = config_from_json(value);
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().empty());
  }
  // The error names the key at fault.
  EXPECT_NE(config_from_json(json{{"fullscreen", "yes"}}).error().find("fullscreen"), std::string::npos);
}

// ---------------------------------------------------------------- writing

TEST(ConfigSerializeTest, PrettyDefaultsAreByteExact) {
  // The text ends at the closing brace, without a line break. A changed default, key order or
  // indentation shows up here, and with it a change in the bytes of the saved file.
  EXPECT_EQ(serialize_config_pretty(default_config()),
            "{\n"
            "  \"gameWindowTitle\": \"\",\n"
            "  \"memoryGb\": 2,\n"
            "  \"themeId\": 0,\n"
            "  \"glassStrength\": 70,\n"
            "  \"language\": \"\",\n"
            "  \"gameRoot\": \"\",\n"
            "  \"gameChannel\": \"stable\",\n"
            "  \"launcherChannel\": \"stable\",\n"
            "  \"avatarAction\": \"idle\",\n"
            "  \"windowWidth\": 0,\n"
            "  \"windowHeight\": 0,\n"
            "  \"fullscreen\": false,\n"
            "  \"jvmArgs\": \"\",\n"
            "  \"sceneDaylight\": true,\n"
            "  \"backdropFootX\": 0.625,\n"
            "  \"backdropFootY\": 0.78,\n"
            "  \"lowSpec\": false,\n"
            "  \"capeAccent\": false,\n"
            "  \"siteScene\": true\n"
            "}");
}

TEST(ConfigSerializeTest, CompactFormWritesRawUtf8AndRequiredEscapes) {
  Config config = default_config();
  config.gameWindowTitle = "Caf\xC3\xA9 \xE8\xAA\x9E \xF0\x9F\x98\x80";
  config.jvmArgs = "\"q\" \\ \n\x01";
  // This is below the allowed range, yet it must be written as it is: serialising does not
  // normalise.
  config.themeId = -4;
  config.backdropFootX = 1.0;
  // The sum is not the double nearest to 0.3, so it needs seventeen digits; a shorter form would
  // read back as another number.
  config.backdropFootY = 0.1 + 0.2;
  EXPECT_EQ(serialize_config(config),
            "{\"gameWindowTitle\":\"Caf\xC3\xA9 \xE8\xAA\x9E \xF0\x9F\x98\x80\",\"memoryGb\":2,\"themeId\":-4,"
            "\"glassStrength\":70,\"language\":\"\",\"gameRoot\":\"\",\"gameChannel\":\"stable\","
            "\"launcherChannel\":\"stable\",\"avatarAction\":\"idle\",\"windowWidth\":0,\"windowHeight\":0,"
            "\"fullscreen\":false,\"jvmArgs\":\"\\\"q\\\" \\\\ \\n\\u0001\",\"sceneDaylight\":true,"
            "\"backdropFootX\":1.0,\"backdropFootY\":0.30000000000000004,\"lowSpec\":false,"
            "\"capeAccent\":false,\"siteScene\":true}");
}

TEST(ConfigSerializeTest, InvalidUtf8IsReplacedNotFatal) {
  Config config = default_config();
  config.gameWindowTitle = "a\xFF";
  // In its strict default mode the JSON library throws on such a byte when dumping; here it has to
  // come out as U+FFFD instead.
  EXPECT_NE(serialize_config(config).find("\"a\xEF\xBF\xBD\""), std::string::npos);
}

TEST_F(ConfigFileTest, SaveThenLoadGivesTheSameRecord) {
  // Normalised beforehand, since load_config normalises what it reads: a value it would change
  // could not come back equal.
  const Config saved = normalize_config(Config{"Caf\xC3\xA9 \"one\" \\ \xF0\x9F\x98\x80", 6, 3, 150, "zh_cn",
                                               "/srv/games/tesk", "beta", "stable", "flaunt", 2560, 1440, true,
                                               "-Xss2m \"-Dname=a b\"", false, 0.1 + 0.2, 0.9, true, true, false});
  ASSERT_TRUE(save_config_file(saved).has_value());
  EXPECT_EQ(test::read_file(file()), serialize_config_pretty(saved));
  EXPECT_EQ(load_config(), saved);
  EXPECT_FALSE(fs::exists(bad_copy()));
}

TEST_F(ConfigFileTest, SaveKeepsAnUnreadableFileOnce) {
  // 4.0 makes the text invalid as settings, and the raw byte E9 is not UTF-8, so a copy that had
  // passed through decoding would differ from these bytes.
  const std::string first = "{\"memoryGb\": 4.0, \"language\": \"ja_jp\", \"gameWindowTitle\": \"\xE9\"}";
  write(first);
  EXPECT_EQ(load_config(), default_config());

  Config config = default_config();
  config.memoryGb = 4;
  ASSERT_TRUE(save_config_file(config).has_value());
  EXPECT_EQ(test::read_file(bad_copy()), first);
  EXPECT_EQ(load_config(), config);

  // A later bad file does not replace the first copy.
  write("{broken");
  ASSERT_TRUE(save_config_file(config).has_value());
  EXPECT_EQ(test::read_file(bad_copy()), first);
  EXPECT_EQ(load_config(), config);
}

TEST_F(ConfigFileTest, SaveGoesOnWhenTheCopyCannotBeKept) {
  // Unreadable bytes too many for the file size limit set below, which the
  // settings themselves stay well under: keeping the copy fails.
  write("not json" + std::string(1 << 20, ' '));
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error that the code can handle.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old_limit;
  // Just the soft limit drops, to 256 KiB, so the process may raise it again afterwards. The copy
  // would need a little over 1 MiB.
  limited.rlim_cur = 256 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto saved = save_config_file(default_config());
  // Limit and handler go back before the assertion: a failed ASSERT leaves the test at once, and
  // later tests in this process would then run under the low limit.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(test::read_file(file()), serialize_config_pretty(default_config()));
  // A half-written copy would pass for a real one and, since a present copy is not replaced, would
  // block a later good one.
  EXPECT_FALSE(fs::exists(bad_copy()));
}

TEST_F(ConfigFileTest, PresentCopyIsNeverReplaced) {
  write("not json");
  // A non-empty folder occupies the name of the copy. The save has to treat it as present, go on
  // without a copy and still succeed.
  fs::create_directories(bad_copy() / "inside");
  ASSERT_TRUE(save_config_file(default_config()).has_value());
  EXPECT_TRUE(fs::is_directory(bad_copy() / "inside"));
}

TEST_F(ConfigFileTest, SaveFailureIsReported) {
  // The config folder is a file, so nothing can be written below it.
  test::write_file(dir_.path() / "config", "x");
  // Unlike a failed copy, a failed write of the settings themselves reaches the caller.
  EXPECT_FALSE(save_config_file(default_config()).has_value());
}

}  // namespace
}  // namespace tesk::core
