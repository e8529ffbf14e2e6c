// pack_use and open_packs_folder: options.txt rewritten line for line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "content/packs/pack_fixture.h"
#include "core/busy.h"
#include "core/text.h"

namespace tesk::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Busy state is set through core_, and each case starts from an options.txt that the test writes
// itself, so the fixture needs no set-up of its own.
class PackUseTest : public PackCommandTest {
 protected:
  // A nullptr argument becomes JSON null, which is how the tests ask for no pack. The key itself
  // is still sent; a call without the key has to go through call() directly.
  core::Reply use(const ordered_json& pack) { return call("pack_use", {{"pack", pack}}); }
};

TEST_F(PackUseTest, NonAsciiPackOnCrlfOptionsKeepsEveryOtherLineAndListsItFirst) {
  const std::string name = "\xC3\x89t\xC3\xA9 \xF0\x9F\x8C\xB2.zip";
  zip_pack(name);
  zip_pack("a.zip");
  // The bytes FF FE are not valid UTF-8, and the last line holds a tab and a trailing space, so
  // decoding or trimming the untouched lines would show up in the comparison.
  const std::string before =
      "version:1343\r\nlang:fr_FR\r\nresourcePacks:[\"a.zip\"]\r\nkey_key.jump:57\r\n"
      "incompatibleResourcePacks:[]\r\nweird \xFF\xFE bytes\r\nlastLine:\t1 \r\n";
  write_file(options(), before);

  const auto entries = value_of(use(name));
  const std::string after = read_file(options());
  // The new list replaces the old one: a.zip is gone, not moved to second place. The tree,
  // U+1F332, lies above FFFF and so is escaped as the pair d83c df32.
  EXPECT_EQ(after,
            "version:1343\r\nlang:fr_FR\r\nresourcePacks:[\"\\u00c9t\\u00e9 \\ud83c\\udf32.zip\"]\r\n"
            "key_key.jump:57\r\nincompatibleResourcePacks:[]\r\nweird \xFF\xFE bytes\r\nlastLine:\t1 \r\n");
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0]["id"], name);
  EXPECT_EQ(entries[0]["enabled"], 0);
  EXPECT_EQ(list()[0]["id"], name);
}

TEST_F(PackUseTest, WritesBothListsByFormatAndAppendsMissingLines) {
  zip_pack("b.zip");
  folder_pack("three", R"({"pack":{"pack_format":3}})");
  folder_pack("broken", "{not json");
  struct Case {
    std::string before;
    ordered_json pack;
    std::string after;
  };
  // Appended lines take the ending the file already uses, and a last line without one is completed
  // first. An empty file gets CRLF. Format 3 and unparsable metadata put the pack in both lists,
  // b.zip only in the first. Null empties the lists, and a repeated resourcePacks line is
  // rewritten at each place it occurs.
  const Case cases[] = {
      {"a:1\r\nb:2", "b.zip", "a:1\r\nb:2\r\nresourcePacks:[\"b.zip\"]\r\nincompatibleResourcePacks:[]\r\n"},
      {"a:1\nb:2\n", "b.zip", "a:1\nb:2\nresourcePacks:[\"b.zip\"]\nincompatibleResourcePacks:[]\n"},
      {"", "b.zip", "resourcePacks:[\"b.zip\"]\r\nincompatibleResourcePacks:[]\r\n"},
      {"resourcePacks:[]\nincompatibleResourcePacks:[]\n", "three",
       "resourcePacks:[\"three\"]\nincompatibleResourcePacks:[\"three\"]\n"},
      {"resourcePacks:[]\n", "broken", "resourcePacks:[\"broken\"]\nincompatibleResourcePacks:[\"broken\"]\n"},
      {"resourcePacks:[\"x\"]\nz\nresourcePacks:[\"y\"]\nincompatibleResourcePacks:[\"x\"]\n", nullptr,
       "resourcePacks:[]\nz\nresourcePacks:[]\nincompatibleResourcePacks:[]\n"},
  };
  for (const auto& c : cases) {
    write_file(options(), c.before);
    value_of(use(c.pack));
    EXPECT_EQ(read_file(options()), c.after) << c.before;
  }
  // A file that does not exist gives the same result as an empty one.
  fs::remove(options());
  value_of(call("pack_use", ordered_json::object()));  // a missing pack counts as null
  EXPECT_EQ(read_file(options()), "resourcePacks:[]\r\nincompatibleResourcePacks:[]\r\n");
}

TEST_F(PackUseTest, RefusesWithoutTouchingTheFile) {
  zip_pack("ok.zip");
  write_file(packs() / "junk.zip", "no archive");
  folder_pack("nometa", "{}");
  // The folder itself stays, so the answer is packs.unreadable and not packs.gone.
  fs::remove(packs() / "nometa" / "pack.mcmeta");
  const std::string before = "resourcePacks:[\"ok.zip\"]\n";
  write_file(options(), before);
  // "." and ".." name folders that do exist, so a bare existence check would not answer packs.gone
  // for them.
  const std::pair<ordered_json, const char*> cases[] = {
      {"", "packs.gone"},
      {"../game/ok.zip", "packs.gone"},
      {"a/b", "packs.gone"},
      {"a\\b", "packs.gone"},
      {"..", "packs.gone"},
      {".", "packs.gone"},
      {"missing.zip", "packs.gone"},
      {"junk.zip", "packs.unreadable"},
      {"nometa", "packs.unreadable"},
  };
  for (const auto& [pack, code] : cases) {
    EXPECT_EQ(error_code_of(use(pack)), code) << pack;
    EXPECT_EQ(read_file(options()), before);
  }
  // The guard from lock() lives only until the end of this statement, so the command can take the
  // lock itself.
  core_->busy.lock()->running = true;
  EXPECT_EQ(error_code_of(use("ok.zip")), "launch.alreadyRunning");
  core_->busy.lock()->running = false;
  core_->busy.lock()->launching = true;
  EXPECT_EQ(error_code_of(use(nullptr)), "launch.alreadyRunning");
  EXPECT_EQ(read_file(options()), before);
  core_->busy.lock()->launching = false;

  // options.txt that is a folder cannot be read: nothing is written.
  fs::remove(options());
  // Only a missing file counts as empty; one that exists but cannot be read must stop the write.
  fs::create_directories(options());
  EXPECT_EQ(error_code_of(use("ok.zip")), "packs.saveFailed");
}

TEST_F(PackUseTest, OpensThePacksFolderCreatingIt) {
  value_of(call("open_packs_folder"));
  EXPECT_TRUE(fs::is_directory(packs()));
  ASSERT_EQ(app_.opened.size(), 1u);
  EXPECT_EQ(app_.opened[0], core::file_uri(packs().string()));

  // The opener's own message has to reach the reply, next to the code.
  app_.open_failure = "no file manager";
  const auto failed = call("open_packs_folder");
  EXPECT_EQ(error_code_of(failed), "packs.folderFailed");
  EXPECT_NE(failed.body.find("no file manager"), std::string::npos);
}

}  // namespace
}  // namespace tesk::test
