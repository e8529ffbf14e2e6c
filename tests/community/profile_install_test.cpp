/*
 * Checks the two things a newly installed profile is given: a name no other profile in the index
 * has, and a "Profile Data" object cut down to fields within their ranges. Both functions are
 * called directly with JSON values, so no back end or game folder is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "community/profiles/profile_install.h"

namespace tesk::community {
namespace {

using nlohmann::json;

// Control characters and outer blanks go first, then the name is cut to 72, and an empty rest
// becomes "Tesk". "Default" counts as taken though the index doesn't list it.
TEST(FreeProfileName, Table) {
  const json known = json::parse(R"x({"a.json": {"name": "Pack"}, "b.json": {"name": "pack (2)"},
    "c.json": {"name": 5}, "d.json": {"name": "Ünï"}})x");
  const std::string hundred(100, 'x');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Nice\x01 pack\x7f  ", "Nice pack"},
      {" \t\x02\xc2\x85\xc2\x9f ", "Tesk"},
      {hundred, std::string(72, 'x')},
      {"dEFAULT", "dEFAULT (2)"},
      {"PACK", "PACK (3)"},  // "pack (2)" is taken as well
      {"ünï", "ünï"},        // only ASCII letters fold
      {"Ünï", "Ünï (2)"},
      {"5", "5"},  // a name that is no text takes nothing
      {"日本語の設定", "日本語の設定"},
  };
  for (const auto& [title, name] : cases) EXPECT_EQ(free_profile_name(title, known), name) << title;
}

TEST(FreeProfileName, AllNumbersTakenKeepsTheName) {
  json known = json::object();
  known["x.json"] = {{"name", "Full"}};
  // Takes every suffix from 2 to 999, after which the search gives up and returns a duplicate
  // name.
  for (int k = 2; k <= 999; ++k) known[std::to_string(k) + ".json"] = {{"name", "Full (" + std::to_string(k) + ")"}};
  EXPECT_EQ(free_profile_name("Full", known), "Full");
}

TEST(NewProfileData, Table) {
  // 301 bytes. The control character goes before the cut to 255; the other way round only 254
  // letters would be left.
  const std::string long_server = "\x01" + std::string(300, 's');
  struct Case {
    std::string kind;
    std::string data;  // the document's "Profile Data"
    json expected;
  };
  const json fixed{{"Icon", 3}, {"Server", ""}, {"Type", 0}};
  // Only a backup's own values are used, each field falling back by itself: Icon must be a whole
  // number from 0 to 64, Type 0 or 1, Server text. Even 1.0 is refused as a Type.
  const std::vector<Case> cases = {
      {"backup",
       R"({"Icon": 64, "Server": "a\u0000b\u009f", "Type": 1, "Other": 1})",
       {{"Icon", 64}, {"Server", "ab"}, {"Type", 1}}},
      {"backup", R"({"Icon": 0, "Type": 0})", {{"Icon", 0}, {"Server", ""}, {"Type", 0}}},
      {"backup", R"({"Icon": 65, "Type": 2, "Server": 7})", fixed},
      {"backup", R"({"Icon": -1, "Type": -1})", fixed},
      {"backup", R"({"Icon": 2.5, "Type": 1.0})", fixed},
      {"backup", R"({"Icon": 18446744073709551615})", fixed},
      {"backup", json{{"Server", long_server}}.dump(), {{"Icon", 3}, {"Server", std::string(255, 's')}, {"Type", 0}}},
      {"backup", R"("not an object")", fixed},
      {"library", R"({"Icon": 5, "Server": "x", "Type": 1})", fixed},
      {"favorite", R"({"Icon": 5, "Server": "x", "Type": 1})", fixed},
  };
  for (const auto& c : cases) {
    const json document{{"Profile Data", json::parse(c.data)}};
    EXPECT_EQ(new_profile_data(c.kind, document), c.expected) << c.kind << " " << c.data;
  }
  EXPECT_EQ(new_profile_data("backup", json::object()), fixed);
}

}  // namespace
}  // namespace tesk::community
