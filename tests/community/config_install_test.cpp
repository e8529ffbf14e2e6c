// Installing a configuration from the fakes into a temporary game folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_fixture.h"
#include "core/digest.h"

namespace tesk::community {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The document as the service sends it: its own key order and spacing.
const std::string kDocument =
    R"({"Mods": {"zoom": true, "hud": [1, 2]}, "Name": "Crisp", "Profile Data": {"Icon": 9, "Server": "x", "Type": 1}})";

// Serves one document under uuid(1) and gives helpers to look at the two results of an install:
// the profile file and its entry in the index. By habit the tests number file ids from 101 and
// record ids from 201, so a mixed-up pair shows at once in a failure.
class ConfigInstall : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    library_->set_document(uuid(1), kDocument);
  }
  // The file is named after the file id; the record id appears only inside the index entry.
  fs::path file_of(int n) { return profiles / (uuid(n) + ".json"); }
  json index() { return json::parse(test::read_file(index_file)); }
  // An index without profiles gives an empty object, so entries can be counted without a check
  // first.
  json entries() { return index().value("profiles", json::object()); }
  // What an install writes: the document with new Profile Data, as Python writes it.
  std::string written(const std::string& document, const json& profile_data) {
    // Parsing drops the service's spacing and key order, so the expected file has sorted keys even
    // though the document was sent in another order.
    auto expected = json::parse(document);
    expected["Profile Data"] = profile_data;
    return python_json(expected.dump());
  }
  // Library and favourite installs get these values whatever the document says: its Icon 9, Server
  // "x" and Type 1 do not survive.
  const json fixed_data = {{"Icon", 3}, {"Server", ""}, {"Type", 0}};
};

TEST_F(ConfigInstall, TheSameDocumentTwiceMakesOneProfile) {
  // The title loses its outer spaces and the control character, which leaves the name "Crisp".
  const auto first = json_of(install("library", uuid(1), " Crisp\x01 ", false, uuid(101), uuid(201)));
  EXPECT_EQ(first["name"], "Crisp");
  EXPECT_EQ(test::read_file(file_of(101)), written(kDocument, fixed_data));
  // The hash is taken over the document exactly as served, not over the rewritten file, so a later
  // download can be compared without undoing the rewrite.
  const json entry = {{"id", uuid(201)},
                      {"importedStateHash", ""},
                      {"name", "Crisp"},
                      {"sourceHash", core::sha256_hex(kDocument)},
                      {"sourceId", uuid(1)}};
  // There is no "active" key, because this install did not ask to be activated.
  EXPECT_EQ(test::read_file(index_file),
            python_json(json{{"profiles", {{uuid(101) + ".json", entry}}}, {"version", 1}}.dump()));

  // Same source and same hash, so the new title, file id and record id are all dropped. Activation
  // still happens, but for the record already there: "active" becomes uuid(201), not uuid(202).
  const auto again = json_of(install("library", uuid(1), "Another title", true, uuid(102), uuid(202)));
  EXPECT_EQ(again["name"], "Crisp");
  EXPECT_FALSE(fs::exists(file_of(102)));
  EXPECT_EQ(index(), json({{"active", uuid(201)}, {"profiles", {{uuid(101) + ".json", entry}}}, {"version", 1}}));
  EXPECT_EQ(again["profiles"], json::array({{{"id", uuid(201)},
                                             {"name", "Crisp"},
                                             {"active", true},
                                             {"default", false},
                                             {"source", "community"},
                                             {"server", ""}}}));
}

TEST_F(ConfigInstall, ChangedOrDeletedCopiesInstallAgainUnderTheNextName) {
  json_of(install("library", uuid(1), "Crisp", false, uuid(101), uuid(201)));
  // A new text gives a new hash, so the first profile no longer counts as this document. Its name
  // is still taken, hence "Crisp (2)".
  library_->set_document(uuid(1), R"({"Name": "Crisp v2"})");
  EXPECT_EQ(json_of(install("library", uuid(1), "Crisp", false, uuid(102), uuid(202)))["name"], "Crisp (2)");
  EXPECT_TRUE(fs::exists(file_of(102)));
  // Only the file goes; its index entry stays. The next install finds a matching entry without a
  // file and installs again, and since that entry still holds "Crisp (2)", the name becomes "Crisp
  // (3)".
  fs::remove(file_of(102));
  EXPECT_EQ(json_of(install("library", uuid(1), "Crisp", false, uuid(103), uuid(203)))["name"], "Crisp (3)");
  EXPECT_TRUE(fs::exists(file_of(103)));
  EXPECT_EQ(entries().size(), 3U);
}

TEST_F(ConfigInstall, LibraryAndFavouriteShareAProfileABackupDoesNot) {
  cloud_->add_favorite({{"id", uuid(1)}}, kDocument);
  cloud_->add_backup({{"id", uuid(2)}}, kDocument);
  json_of(install("library", uuid(1), "Crisp", false, uuid(101), uuid(201)));
  // The favourite has the same id and the same bytes as the library document, so it finds that
  // profile and writes no file.
  EXPECT_EQ(json_of(install("favorite", uuid(1), "Other", true, uuid(102), uuid(202)))["name"], "Crisp");
  EXPECT_FALSE(fs::exists(file_of(102)));
  // Names are compared without regard to case: "crisp" collides with "Crisp" and gets the number,
  // but keeps its own spelling.
  const auto backup = json_of(install("backup", uuid(2), "crisp", true, uuid(103), uuid(203)));
  EXPECT_EQ(backup["name"], "crisp (2)");
  // A backup keeps its own Profile Data where it is in range.
  EXPECT_EQ(test::read_file(file_of(103)), written(kDocument, {{"Icon", 9}, {"Server", "x"}, {"Type", 1}}));
  // The prefix keeps backup ids apart from library ids, so even an equal document is not taken for
  // the library's copy.
  EXPECT_EQ(entries()[uuid(103) + ".json"]["sourceId"], "private-backup:" + uuid(2));
  EXPECT_EQ(index()["active"], uuid(203));
  // "Crisp" sorts before "crisp (2)".
  EXPECT_EQ(backup["profiles"][1]["source"], "backup");
  EXPECT_EQ(backup["profiles"][1]["server"], "x");
  EXPECT_EQ(online_requests("/v1/community/backups/" + uuid(2)), 1U);
}

TEST_F(ConfigInstall, RefusalsLeaveTheGameFolderAsItWas) {
  library_->set_document("cfg-1", kDocument);
  library_->set_document(uuid(3), "[1, 2]");
  struct Case {
    std::string kind, id, file_id, record_id, code;
    std::size_t downloads;  // of the library document or the favourite
  };
  // The counts are running totals, as the fakes are not reset between rows: uuid(1) is fetched
  // once for the bad file id and again for the bad record id, giving 2. They also show the order
  // of checks. A bad kind or source id stops before the download, while "cfg-1" may be downloaded
  // but not installed, and file and record ids are looked at only afterwards.
  const std::vector<Case> cases = {
      {"Library", uuid(1), uuid(101), uuid(201), "profile.invalid", 0},
      {"favorite", "0000000000004000800000000000001", uuid(101), uuid(201), "community.failed", 0},
      {"library", "../x", uuid(101), uuid(201), "community.failed", 0},
      {"library", "cfg-1", uuid(101), uuid(201), "profile.invalid", 1},
      {"library", uuid(3), uuid(101), uuid(201), "profile.invalid", 1},
      {"library", uuid(1), "../../escape", uuid(201), "profile.invalid", 1},
      {"library", uuid(1), uuid(101), "x", "profile.invalid", 2},
      {"library", uuid(4), uuid(101), uuid(201), "community.unsupported", 1},  // 404 NOT_FOUND
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(install(c.kind, c.id, "T", true, c.file_id, c.record_id))["code"], c.code)
        << c.kind << " " << c.id;
    const auto path = c.kind == "favorite" ? "/v1/community/favorites/" + c.id : "/configs/" + c.id + "/download";
    EXPECT_EQ(c.kind == "favorite" ? online_requests(path) : web_.hits(path), c.downloads) << c.id;
  }
  set_game_running(true);
  EXPECT_EQ(error_of(install("library", uuid(1), "T", true, uuid(101), uuid(201))), error_key("launch.alreadyRunning"));
  // Still the 2 from the table, so a running game is noticed before anything is downloaded.
  EXPECT_EQ(web_.hits("/configs/" + uuid(1) + "/download"), 2U);
  EXPECT_FALSE(fs::exists(client_dir(game)));
}

TEST_F(ConfigInstall, TheIndexIsKeptUnlessItCanBeReadOrWasBroken) {
  // "active" stays when the install does not activate, and keys of others stay.
  client_file(index_file, R"({"active": "keep", "theirs": {"z": 1, "a": 2}, "version": 4})");
  json_of(install("library", uuid(1), "Crisp", false, uuid(101), uuid(201)));
  EXPECT_EQ(index()["active"], "keep");
  EXPECT_EQ(index()["theirs"], json({{"a", 2}, {"z", 1}}));
  EXPECT_EQ(index()["version"], 1);

  // An index that cannot be read fails the install before the profile is written.
  const auto kept = test::read_file(index_file);
  fs::remove(index_file);
  // A folder in the place of the index makes reading fail, which is a different case from an index
  // that is absent or holds broken text.
  fs::create_directories(index_file);
  library_->set_document(uuid(1), R"({"Name": "new"})");
  EXPECT_EQ(error_of(install("library", uuid(1), "Crisp", false, uuid(102), uuid(202)))["code"], "profile.writeFailed");
  EXPECT_FALSE(fs::exists(file_of(102)));

  // A half-written one is kept aside, then replaced.
  fs::remove(index_file);
  // The first 20 bytes end in the middle of the object, so the text can be read but not parsed.
  test::write_file(index_file, kept.substr(0, 20));
  json_of(install("library", uuid(1), "Crisp", false, uuid(102), uuid(202)));
  EXPECT_EQ(test::read_file(index_file.string() + ".bad"), kept.substr(0, 20));
  // The replacement starts empty: the entry from the first install is not recovered, only the new
  // one is listed.
  EXPECT_EQ(entries().size(), 1U);
}

TEST_F(ConfigInstall, IndexKeysThatArePathsAreNeverFollowed) {
  json_of(install("library", uuid(1), "Crisp", false, uuid(101), uuid(201)));
  // The entry keeps its source id and hash, so it would match the next install if its key were
  // followed to a file that exists. The new profile must be written instead, and the old entry
  // still holds the name "Crisp".
  auto changed = index();
  // Another program moved the entry under a key that leaves the profile folder.
  changed["profiles"]["../profiles-index.json"] = changed["profiles"][uuid(101) + ".json"];
  changed["profiles"].erase(uuid(101) + ".json");
  fs::remove(file_of(101));
  test::write_file(index_file, changed.dump());
  EXPECT_EQ(json_of(install("library", uuid(1), "Crisp", false, uuid(102), uuid(202)))["name"], "Crisp (2)");
  EXPECT_TRUE(fs::exists(file_of(102)));
}

}  // namespace
}  // namespace tesk::community
