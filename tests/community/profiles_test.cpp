/*
 * Covers the listing of local profiles and the choice of the active one. local_profiles joins the
 * files in the game folder with what the index says of them, and use_profile changes the index and
 * returns the new listing. The tests write both through the fixture in the game client's form,
 * call the commands and compare the replies. Index files are compared byte for byte with Python's
 * output, so key order, indent and non-ASCII text count too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "community/profiles/unicode_lower.h"
#include "profile_fixture.h"

namespace tesk::community {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kIdA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kIdB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

class LocalProfilesTest : public test::ProfileFixture {};

// The shape of one listed profile. An empty id stands for a file the index gives no usable id, and
// such a profile can't be chosen.
json entry(const std::string& id, const std::string& name, bool active, bool is_default, const std::string& source,
           const std::string& server = "") {
  return {{"id", id},         {"name", name},    {"active", active}, {"default", is_default},
          {"source", source}, {"server", server}};
}

TEST_F(LocalProfilesTest, NoFolderListsNothing) { EXPECT_EQ(json_of(call("local_profiles")), json::array()); }

// Without an index the default profile goes by the fixed id "default"; its server still comes from
// the file.
TEST_F(LocalProfilesTest, DefaultAloneIsActiveWithItsServer) {
  client_profile("Default.json", R"({"Mods": [], "Profile Data": {"Type": 0, "Server": "hub.example", "Icon": 3}})");
  EXPECT_EQ(json_of(call("local_profiles")),
            json::array({entry("default", "Default", true, true, "local", "hub.example")}));
}

TEST_F(LocalProfilesTest, FilesTheIndexDoesNotKnowAndWhatIsNoProfile) {
  client_profile("Default.json");
  client_profile("Unknown.json", R"({"Profile Data": {"Server": 5}})");
  client_profile("Upper.JSON");
  client_profile("a.json.json", R"({"Profile Data": "not an object"})");
  client_profile(".json");
  client_profile("notes.txt");
  fs::create_directories(profiles / "folder.json");
  // A file that doesn't parse is listed all the same, only without a server, as are those whose
  // server is no text or whose data is no object. The folder and notes.txt are left out. The
  // ending is recognised in any case, but only the lower-case one is taken off the name:
  // "Upper.JSON" stays whole, while "a.json.json" loses both.
  test::write_file(profiles / "broken.json", "{\"Profile Data\": {\"Server\": \"x\"");
  // Without "active" every entry the index does not know counts as active.
  EXPECT_EQ(json_of(call("local_profiles")), json::array({
                                                 entry("default", "Default", true, true, "local"),
                                                 entry("", "", true, false, "local"),  // ".json"
                                                 entry("", "a", true, false, "local"),
                                                 entry("", "broken", true, false, "local"),
                                                 entry("", "Unknown", true, false, "local"),
                                                 entry("", "Upper.JSON", true, false, "local"),
                                             }));
}

// Only so much of a profile file is read for its server: one at the bound is
// read, a larger one (or a link to a procfs file without end) is listed
// without it.
TEST_F(LocalProfilesTest, ProfilesOverTheBoundAreListedWithoutTheirServer) {
  const std::string data = R"({"Profile Data": {"Server": "hub.example"}})";
  // Blanks after the document keep it valid JSON, so at.json is exactly kMaxProfileFileBytes long
  // and still parses. The one blank more in over.json costs it the server.
  const std::string padding(kMaxProfileFileBytes - data.size(), ' ');
  test::write_file(profiles / "at.json", data + padding);
  test::write_file(profiles / "over.json", data + padding + " ");
  fs::create_symlink("/proc/self/pagemap", profiles / "proc.json");
  EXPECT_EQ(json_of(call("local_profiles")), json::array({
                                                 entry("", "at", true, false, "local", "hub.example"),
                                                 entry("", "over", true, false, "local"),
                                                 entry("", "proc", true, false, "local"),
                                             }));
}

TEST_F(LocalProfilesTest, IndexGivesIdsNamesSourcesAndTheSort) {
  for (const char* name : {"Default.json", "f1.json", "f2.json", "f3.json", "f4.json", "f5.json"}) client_profile(name);
  // The index covers the ways a record can fall short: f5 is missing from it, f3 has an id and a
  // source that are no text, f4 has empty ones and Default has no name. A sourceId starting with
  // "private-backup:" lists as "backup", another non-empty text as "community".
  client_file(index_file, std::string(R"({"version": 1, "active": ")") + kIdB + R"(", "profiles": {
    "f1.json": {"name": "Banana", "id": "11111111-1111-1111-1111-111111111111", "sourceId": "cfg-1"},
    "f2.json": {"name": "apple", "id": ")" +
                              kIdB + R"(", "sourceId": "private-backup:b-1"},
    "f3.json": {"name": "Élan", "id": 7, "sourceId": ["x"]},
    "f4.json": {"name": "éclair", "id": "", "sourceId": ""},
    "Default.json": {"id": ")" +
                              kIdA + R"("}}})");
  // Names compare lower-cased ("apple" before "Banana", "éclair" beside "Élan"),
  // ties keep the folder's order, and the default comes first although active elsewhere.
  const auto listed = json_of(call("local_profiles"));
  // Stops here on a wrong size, since the lines below index into the list.
  ASSERT_EQ(listed.size(), 6U);
  EXPECT_EQ(listed[0], entry(kIdA, "Default", false, true, "local"));
  EXPECT_EQ(listed[1], entry(kIdB, "apple", true, false, "backup"));
  EXPECT_EQ(listed[2], entry("11111111-1111-1111-1111-111111111111", "Banana", false, false, "community"));
  // Not in the index, so it is named after its file. It is not active either, because the index
  // names an active profile.
  EXPECT_EQ(listed[3], entry("", "f5", false, false, "local"));
  // Accented letters sort behind the ASCII names, and "éclair" comes before "élan" by its second
  // letter.
  const std::vector<std::string> accents = {listed[4]["name"], listed[5]["name"]};
  EXPECT_EQ(accents, (std::vector<std::string>{"éclair", "Élan"}));
}

TEST(UnicodeLower, FullLowerCasingWhateverTheLocale) {
  // The dotted capital İ becomes two code points, an i and a combining dot, so a mapping of one
  // character to one would fail here.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ABC", "abc"}, {"Élan", "élan"}, {"ΣΟΦΊΑ", "σοφία"}, {"İ", "i̇"}, {"ẞ", "ß"}, {"", ""}, {"日本", "日本"}};
  for (const auto& [text, lower] : cases) EXPECT_EQ(unicode_lower(text), lower) << text;
}

class UseProfileTest : public test::ProfileFixture {
 protected:
  // Holds keys out of order, unknown keys at two levels, non-ASCII text and a version other than
  // 1, so a rewrite that loses or fails to normalise something shows up in the comparison.
  std::string index_text() {
    return R"({"version": 7, "active": ")" + std::string(kIdA) + R"(", "zeta": {"b": 1, "a": "ü"}, "profiles": {
      "f1.json": {"sourceId": "cfg", "name": "Mine", "id": ")" +
           kIdA + R"(", "extra": [3, 2]},
      "f2.json": {"name": "Other", "id": ")" +
           kIdB + R"("}}})";
  }
  void SetUp() override {
    test::ProfileFixture::SetUp();
    for (const char* name : {"Default.json", "f1.json", "f2.json"}) client_profile(name);
    // Written with four blanks and unsorted, so the file differs from the launcher's own form
    // until a command rewrites it.
    client_file(index_file, index_text());
  }
  // What the index holds after a change: Python's sorted two-space form of it.
  std::string expected_index(const std::function<void(json&)>& change) {
    auto index = json::parse(index_text());
    change(index);
    // The indent and the sorting are python_json's defaults.
    return python_json(index.dump());
  }
};

TEST_F(UseProfileTest, ChoosingWritesTheIndexAsPythonWouldWithEveryKeyKept) {
  const auto listed = json_of(call("use_profile", {{"id", kIdB}}));
  EXPECT_EQ(test::read_file(index_file), expected_index([](json& index) {
              index["active"] = kIdB;
              // Any version is replaced by 1 on writing, here the 7.
              index["version"] = 1;
            }));
  EXPECT_EQ(listed[0]["active"], false);
  EXPECT_EQ(listed[2], entry(kIdB, "Other", true, false, "local"));

  // Choosing the default removes the "active" key instead of storing an id in it.
  const auto back = json_of(call("use_profile", {{"id", "default"}}));
  EXPECT_EQ(test::read_file(index_file), expected_index([](json& index) {
              index.erase("active");
              index["version"] = 1;
            }));
  EXPECT_EQ(back[0], entry("default", "Default", true, true, "local"));
}

TEST_F(UseProfileTest, UnknownIdsAreGoneAndLeaveTheFileAsItWas) {
  const auto before = test::read_file(index_file);
  // Ids compare by exact case, so the upper-cased form of a known id is unknown, just as "Default"
  // is not "default". A file name is no id, and the empty id matches nothing.
  std::string upper = kIdB;
  // The cast matters because std::toupper is undefined for negative char values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& id : {std::string("Default"), upper, std::string("f2.json"), std::string(""),
                                std::string("11111111-1111-1111-1111-111111111111")}) {
    EXPECT_EQ(error_of(call("use_profile", {{"id", id}})), error_key("profile.gone")) << id;
  }
  EXPECT_EQ(test::read_file(index_file), before);
}

TEST_F(UseProfileTest, RefusedWhileTheGameRunsBeforeAnythingIsRead) {
  fs::remove(index_file);
  // A folder in the index's place makes the order of the checks visible: with the game running the
  // reply is launch.alreadyRunning, and only afterwards does the folder cause profile.writeFailed.
  fs::create_directories(index_file);  // any read of it would fail otherwise
  set_game_running(true);
  EXPECT_EQ(error_of(call("use_profile", {{"id", "default"}})), error_key("launch.alreadyRunning"));
  set_game_running(false);
  EXPECT_EQ(error_of(call("use_profile", {{"id", "default"}}))["code"], "profile.writeFailed");
  // The failed write has not removed or replaced what stood there.
  EXPECT_TRUE(fs::is_directory(index_file));
}

TEST_F(UseProfileTest, AnUnparsableIndexIsKeptAsideBeforeItIsReplaced) {
  // Forty bytes end inside the active id, which leaves an open string and no valid JSON.
  const std::string half = test::read_file(index_file).substr(0, 40);
  test::write_file(index_file, half);
  // Its profiles are unknown now, so only "default" can be chosen.
  EXPECT_EQ(error_of(call("use_profile", {{"id", kIdB}})), error_key("profile.gone"));
  // The refused choice wrote nothing; the copy is made only when the index is really replaced.
  EXPECT_EQ(test::read_file(index_file), half);
  json_of(call("use_profile", {{"id", "default"}}));
  EXPECT_EQ(test::read_file(index_file.string() + ".bad"), half);
  // Nothing is carried over from the broken text: the new index starts empty and gets just its
  // version.
  EXPECT_EQ(test::read_file(index_file), python_json(R"({"version": 1})"));
}

// Valid JSON of the wrong type is treated like the unparsable index: its bytes move to the ".bad"
// file and a new object takes its place.
TEST_F(UseProfileTest, ARecordThatIsNoObjectCountsAsEmpty) {
  client_file(index_file, R"([1, 2])");
  json_of(call("use_profile", {{"id", "default"}}));
  EXPECT_EQ(test::read_file(index_file), python_json(R"({"version": 1})"));
  // client_file wrote the list with four blanks and unsorted, so the copy is compared with that
  // form.
  EXPECT_EQ(test::read_file(index_file.string() + ".bad"), python_json("[1, 2]", false, 4));
}

}  // namespace
}  // namespace tesk::community
