// pack_list over real folders and archives written by Python's zipfile and Debian's zip.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "content/packs/pack_fixture.h"
#include "content/packs/pack_list.h"

namespace tesk::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

class PackListTest : public PackCommandTest {};

TEST_F(PackListTest, ListsFolderAndArchivePacksOnly) {
  // The ending is matched without regard to case.
  zip_pack("A.ZIP", mcmeta(1, "upper"));
  zip_pack("big64.zip", mcmeta(1, "zip64"), /*zip64=*/true);
  python_zip(packs() / "stored.zip", {{"pack.mcmeta", mcmeta(1, "s"), false}, {"assets/", "", false}});
  folder_pack("Folder Pack");
  write_file(dir_ / "plain" / "pack.mcmeta", mcmeta(1, "by zip"));
  write_file(dir_ / "plain" / "pack.png", "png");
  // The archive is made from inside the folder, so pack.mcmeta sits at its root and not under
  // "plain/".
  debian_zip(packs() / "debian.zip", dir_ / "plain");
  // Not packs:
  write_file(packs() / "notes.txt", "x");
  write_file(packs() / "broken.zip", "this is no archive");
  fs::create_directories(packs() / "empty folder");
  python_zip(packs() / "deep.zip", {{"inner/pack.mcmeta", mcmeta(1, "")}});
  // Inside an archive the entry name must match in case, so this one is not listed.
  python_zip(packs() / "capital.zip", {{"Pack.mcmeta", mcmeta(1, "")}});
  // A folder with the right name is not enough; pack.mcmeta has to be a file.
  fs::create_directories(packs() / "meta is folder" / "pack.mcmeta");
  // One byte above the limit, which drops the pack from the list instead of cutting the text.
  python_zip(packs() / "toolarge.zip", {{"pack.mcmeta", std::string(content::packs::kMaxMcmetaBytes + 1, ' ')}});

  const auto entries = list();
  // Names sort without regard to case, which puts "Folder Pack" between "debian.zip" and
  // "stored.zip".
  EXPECT_EQ(ids(entries), (std::vector<std::string>{"A.ZIP", "big64.zip", "debian.zip", "Folder Pack", "stored.zip"}));
  // Comparing the dumps checks the order of the keys too. No options.txt has been written, so
  // enabled is null.
  EXPECT_EQ(entries[0].dump(), ordered_json({{"id", "A.ZIP"},
                                             {"description", "upper"},
                                             {"format", 1},
                                             {"icon", nullptr},
                                             {"folder", false},
                                             {"bytes", fs::file_size(packs() / "A.ZIP")},
                                             {"enabled", nullptr}})
                                   .dump());
  EXPECT_EQ((*find(entries, "debian.zip"))["icon"], "data:image/png;base64,cG5n");
  EXPECT_EQ((*find(entries, "Folder Pack"))["folder"], true);
}

TEST_F(PackListTest, ReadsDescriptionFormatAndIconWithinTheirLimits) {
  // Text that is not JSON does not hide the pack; it is listed with an empty description and a
  // null format.
  zip_pack("notjson.zip", "{nope");
  zip_pack("bom.zip", "\xEF\xBB\xBF" + mcmeta(1, "with bom"));
  // 1.0 is no integer, so the format is null while the description is still used: one bad field
  // does not spoil the other.
  zip_pack("float.zip", R"({"pack":{"pack_format":1.0,"description":"f"}})");
  zip_pack("negative.zip", R"({"pack":{"pack_format":-1}})");
  zip_pack("text.zip", R"({"pack":{"pack_format":"1"}})");
  zip_pack("three.zip", R"({"pack":{"pack_format":3,"description":{"text":"x","color":"red"}}})");
  zip_pack("long.zip", mcmeta(1, std::string(500, 'd')));
  // Parsing this by plain recursion could exhaust the stack, so the depth must be bounded.
  zip_pack("nested.zip", std::string(100'000, '[') + std::string(100'000, ']'));
  // 1,048,576 bytes is the largest icon accepted. One byte more gives a null icon, in a zip and in
  // a folder alike, and the pack stays listed.
  python_zip(packs() / "icons.zip", {{"pack.mcmeta", mcmeta(1, "")}, {"pack.png", std::string(1'048'576, 'p')}});
  python_zip(packs() / "iconbig.zip", {{"pack.mcmeta", mcmeta(1, "")}, {"pack.png", std::string(1'048'577, 'p')}});
  write_file(packs() / "bigicon folder" / "pack.mcmeta", mcmeta(1, ""));
  write_file(packs() / "bigicon folder" / "pack.png", std::string(1'048'577, 'p'));

  const auto entries = list();
  const auto at = [&](const std::string& id) {
    const auto* entry = find(entries, id);
    // ASSERT cannot be used where a value is returned. A missing entry is recorded as a failure
    // and a null value is handed back, so the lines below can still index it.
    EXPECT_NE(entry, nullptr) << id;
    return entry ? *entry : ordered_json();
  };
  EXPECT_EQ(at("notjson.zip")["description"], "");
  EXPECT_EQ(at("notjson.zip")["format"], nullptr);
  EXPECT_EQ(at("bom.zip")["description"], "with bom");
  EXPECT_EQ(at("float.zip")["format"], nullptr);
  EXPECT_EQ(at("float.zip")["description"], "f");
  EXPECT_EQ(at("negative.zip")["format"], nullptr);
  EXPECT_EQ(at("text.zip")["format"], nullptr);
  EXPECT_EQ(at("three.zip")["format"], 3);
  // The red text becomes a section sign, the colour code c and then x. The literal is split
  // because a hex escape would otherwise take in the c that follows.
  EXPECT_EQ(at("three.zip")["description"],
            "\xC2\xA7"
            "cx");
  // The description is cut from 500 characters to 400.
  EXPECT_EQ(at("long.zip")["description"], std::string(400, 'd'));
  EXPECT_EQ(at("nested.zip")["format"], nullptr);  // too deep counts as not JSON
  EXPECT_TRUE(at("icons.zip")["icon"].is_string());
  EXPECT_EQ(at("iconbig.zip")["icon"], nullptr);
  EXPECT_EQ(at("bigicon folder")["icon"], nullptr);
}

TEST_F(PackListTest, EnabledPlacesCountFromTheEndOfTheFirstPacksLine) {
  zip_pack("a.zip");
  folder_pack("b");
  folder_pack("c");
  zip_pack("Z.zip");
  folder_pack("\xC3\xA9t\xC3\xA9");
  struct Case {
    std::string options;
    std::vector<std::string> order;
    std::vector<std::pair<std::string, int>> enabled;  // -1: null
  };
  // The last name on the line has place 0. "gone" is not on disk but still holds a place, so b
  // gets 1. Names and the key match by case, and of two lines the first counts. Spaces around the
  // list and a CRLF ending are accepted, while other text after it or one entry that is not a
  // string voids the whole line.
  const Case cases[] = {
      {"x:1\nresourcePacks:[\"a.zip\",\"b\"]\n",
       {"b", "a.zip", "c", "Z.zip", "\xC3\xA9t\xC3\xA9"},
       {{"b", 0}, {"a.zip", 1}, {"c", -1}}},
      {"resourcePacks:[\"b\",\"gone\"]\r\n", {"b", "a.zip", "c", "Z.zip", "\xC3\xA9t\xC3\xA9"}, {{"b", 1}}},
      {"resourcePacks:[\"B\"]\n", {"a.zip", "b", "c", "Z.zip", "\xC3\xA9t\xC3\xA9"}, {{"b", -1}}},
      {"resourcePacks:  [\"c\"]  \nresourcePacks:[\"b\"]\n",
       {"c", "a.zip", "b", "Z.zip", "\xC3\xA9t\xC3\xA9"},
       {{"c", 0}, {"b", -1}}},
      {"resourcePacks:[\"c\"] x\n", {"a.zip", "b", "c", "Z.zip", "\xC3\xA9t\xC3\xA9"}, {{"c", -1}}},
      {"ResourcePacks:[\"c\"]\n", {"a.zip", "b", "c", "Z.zip", "\xC3\xA9t\xC3\xA9"}, {{"c", -1}}},
      {"resourcePacks:[\"c\",1]\n", {"a.zip", "b", "c", "Z.zip", "\xC3\xA9t\xC3\xA9"}, {{"c", -1}}},
      // Written by the game in the locale's charset (UTF-8), not escaped.
      {"resourcePacks:[\"\xC3\xA9t\xC3\xA9\"]\n",
       {"\xC3\xA9t\xC3\xA9", "a.zip", "b", "c", "Z.zip"},
       {{"\xC3\xA9t\xC3\xA9", 0}}},
  };
  for (const auto& c : cases) {
    write_file(options(), c.options);
    const auto entries = list();
    // Enabled packs come first by their place; the rest follow by name.
    EXPECT_EQ(ids(entries), c.order) << c.options;
    for (const auto& [id, place] : c.enabled) {
      const auto* entry = find(entries, id);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ((*entry)["enabled"], place < 0 ? ordered_json(nullptr) : ordered_json(place)) << c.options << id;
    }
  }
}

TEST_F(PackListTest, TakesAtMostTheFirstFiveHundredEntries) {
  // One hundred more than the limit; the rest are left out without an error.
  for (int n = 0; n < 600; ++n) folder_pack("p" + std::to_string(n));
  EXPECT_EQ(list().size(), 500u);
}

TEST_F(PackListTest, FolderSizesSkipLinksAndStopAfterTheWalkLimit) {
  write_file(packs() / "sized" / "pack.mcmeta", "{}");  // 2
  write_file(packs() / "sized" / "a" / "b" / "c.png", std::string(100, 'c'));
  write_file(dir_ / "outside" / "big.bin", std::string(5000, 'o'));
  fs::create_directory_symlink(dir_ / "outside", packs() / "sized" / "linked");
  fs::create_symlink(dir_ / "outside" / "big.bin", packs() / "sized" / "file-link");
  const auto entries = list();
  // 2 bytes of pack.mcmeta and 100 of the nested picture. The 5,000 bytes outside are reachable
  // through both links and would show in the sum if either were followed.
  EXPECT_EQ((*find(entries, "sized"))["bytes"], 102);

  const fs::path many = dir_ / "many";
  fs::create_directories(many);
  // Hard links to one byte: one call per entry keeps the 50,010 files cheap to make.
  write_file(many / "0", "x");
  // With the file "0" this makes 50,010 names, ten more than the walk takes.
  for (int n = 1; n < 50'010; ++n) fs::create_hard_link(many / "0", many / std::to_string(n));
  const auto bytes = content::packs::folder_pack_bytes(many);
  // Every name counts as one byte, so the sum is also the number of entries walked.
  EXPECT_EQ(bytes, 50'000u);
}

}  // namespace
}  // namespace tesk::test
