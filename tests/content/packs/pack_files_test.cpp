// pack_files: the preview's assets from the pack, else from a game jar that the
// test makes from its own generated pictures and models.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "content/packs/pack_fixture.h"
#include "content/packs/pack_preview.h"
#include "core/text.h"

namespace tesk::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Entries in a pack or the jar carry this prefix; the paths asked of the command leave it out.
constexpr const char* kAssets = "assets/minecraft/";

// Each test starts with a known jar behind the packs, so an answer can be traced to its source by
// its bytes as well as by fromPack.
class PackFilesTest : public PackCommandTest {
 protected:
  void SetUp() override {
    PackCommandTest::SetUp();
    jar_stone_ = solid_png(16, 16, 0x808080FF);
    jar_fire_ = solid_png(16, 64, 0xFF8000FF);
    // The jar leaves gaps on purpose: stone and dirt have no .mcmeta, fire has one. bom.json
    // starts with a UTF-8 byte order mark and holds the byte FF, which is not valid UTF-8, to show
    // how text is cleaned on its way into the reply.
    python_zip(jar(), {
                          {std::string(kAssets) + "textures/blocks/stone.png", jar_stone_},
                          {std::string(kAssets) + "textures/blocks/dirt.png", solid_png(16, 16, 0x704020FF)},
                          {std::string(kAssets) + "textures/blocks/fire_layer_0.png", jar_fire_},
                          {std::string(kAssets) + "textures/blocks/fire_layer_0.png.mcmeta", R"({"animation":{}})"},
                          {std::string(kAssets) + "models/block/stone.json", R"({"parent":"block/cube_all"})"},
                          {std::string(kAssets) + "models/block/bom.json", "\xEF\xBB\xBF{\"a\":\"\xFF\"}"},
                      });
  }
  // The jar sits beside the game folder, not in it; python_zip makes the missing parent folder.
  fs::path jar() const { return root() / "minecraft" / "1.8.9.jar"; }

  // A null pack asks the jar alone; a string names a file or folder under resourcepacks.
  ordered_json files(const ordered_json& pack, const std::vector<std::string>& paths) {
    return value_of(call("pack_files", {{"pack", pack}, {"paths", paths}}));
  }
  // path -> (data, fromPack) in answer order
  static std::vector<std::tuple<std::string, std::string, bool>> rows(const ordered_json& reply) {
    // The vector keeps the order and any repeats of the answer, so comparing it whole checks both.
    std::vector<std::tuple<std::string, std::string, bool>> out;
    for (const auto& file : reply["files"]) out.emplace_back(file["path"], file["data"], file["fromPack"]);
    return out;
  }

  // The raw bytes are kept so that a test can build the expected data URL from the same picture.
  std::string jar_stone_;
  std::string jar_fire_;
};

TEST_F(PackFilesTest, FallsBackToTheJarAndKeepsTheAnimationWithItsPicture) {
  // The size and colour differ from the jar's fire, so the data shows which picture was answered.
  const std::string pack_fire = solid_png(16, 32, 0x00FF00FF);
  python_zip(packs() / "fire.zip", {{"pack.mcmeta", mcmeta(1, "")},
                                    {std::string(kAssets) + "textures/blocks/fire_layer_0.png", pack_fire},
                                    {std::string(kAssets) + "textures/blocks/dirt.png.mcmeta", "{}"}});
  // The pack's dirt.png.mcmeta has no picture beside it: the jar's (none) counts.
  const auto reply = files("fire.zip", {"textures/blocks/fire_layer_0.png", "textures/blocks/fire_layer_0.png.mcmeta",
                                        "textures/blocks/stone.png", "textures/blocks/dirt.png.mcmeta",
                                        "textures/blocks/stone.png.mcmeta", "models/block/stone.json"});
  // The flag tells that the jar was found; it is set even though a pack is named.
  EXPECT_EQ(reply["game"], true);
  using Row = std::tuple<std::string, std::string, bool>;
  // Six paths are asked and three answered. The pack's fire picture has no .mcmeta beside it, and
  // the jar's animation must not be joined to a picture from elsewhere. The dirt picture would
  // come from the jar, so the pack's lone .mcmeta for it is dropped too. Stone has none in either
  // place.
  EXPECT_EQ(rows(reply), (std::vector<Row>{
                             {"textures/blocks/fire_layer_0.png", core::png_data_url(pack_fire), true},
                             {"textures/blocks/stone.png", core::png_data_url(jar_stone_), false},
                             {"models/block/stone.json", R"({"parent":"block/cube_all"})", false},
                         }));
  // Without the pack's picture, the jar's animation comes along with the jar's picture.
  const auto vanilla = files(nullptr, {"textures/blocks/fire_layer_0.png", "textures/blocks/fire_layer_0.png.mcmeta"});
  EXPECT_EQ(rows(vanilla),
            (std::vector<Row>{{"textures/blocks/fire_layer_0.png", core::png_data_url(jar_fire_), false},
                              {"textures/blocks/fire_layer_0.png.mcmeta", R"({"animation":{}})", false}}));
}

TEST_F(PackFilesTest, FolderPacksTextAndMissingJar) {
  write_file(packs() / "folder" / "pack.mcmeta", "{}");
  // The bytes are passed on without a check that they are a picture: these nine come back as
  // twelve base64 characters.
  write_file(packs() / "folder" / kAssets / "textures/blocks/stone.png", "not a png");
  // Stone is asked twice, with another path between, to show that a repeat is answered again in
  // its own place.
  const auto reply =
      files("folder", {"textures/blocks/stone.png", "models/block/bom.json", "textures/blocks/stone.png"});
  using Row = std::tuple<std::string, std::string, bool>;
  // In bom.json the three bytes of the mark are gone and FF has become EF BF BD, the replacement
  // character, so the reply stays valid UTF-8. The folder has no such model, hence false.
  EXPECT_EQ(rows(reply), (std::vector<Row>{{"textures/blocks/stone.png", "data:image/png;base64,bm90IGEgcG5n", true},
                                           {"models/block/bom.json", "{\"a\":\"\xEF\xBF\xBD\"}", false},
                                           {"textures/blocks/stone.png", "data:image/png;base64,bm90IGEgcG5n", true}}));
  // With neither a pack nor a jar, the reply is still a value with an empty list, not an error.
  fs::remove(jar());
  const auto without = files(nullptr, {"textures/blocks/stone.png"});
  EXPECT_EQ(without.dump(), R"({"game":false,"files":[]})");
}

// A link in a folder pack may point inside the pack, never out of it: an
// entry that leaves the pack is as good as missing.
TEST_F(PackFilesTest, FolderPackLinksStayInsideThePack) {
  const fs::path models = packs() / "linked" / kAssets / "models/block";
  write_file(packs() / "linked" / "pack.mcmeta", "{}");
  write_file(models / "real.json", R"({"in":1})");
  write_file(dir_ / "secret.json", R"({"secret":1})");
  // The target lies beside the game root, outside the pack. The jar has a stone.json of its own,
  // so the expected row shows the fallback rather than a gap.
  fs::create_symlink(dir_ / "secret.json", models / "stone.json");
  // A relative link is resolved from the folder that holds it, so this one lands on real.json in
  // the same pack. The jar also has bom.json, so fromPack being true proves that the link was
  // followed.
  fs::create_symlink("real.json", models / "bom.json");
  using Row = std::tuple<std::string, std::string, bool>;
  EXPECT_EQ(rows(files("linked", {"models/block/stone.json", "models/block/bom.json"})),
            (std::vector<Row>{{"models/block/stone.json", R"({"parent":"block/cube_all"})", false},
                              {"models/block/bom.json", R"({"in":1})", true}}));
}

TEST_F(PackFilesTest, SkipsPathsOutsideTheFilter) {
  // 9 bytes of folder, 147 letters and 4 bytes of ending make 160, a length that must still pass.
  const std::string long_path = "textures/" + std::string(147, 'a') + ".png";  // 160 bytes
  ASSERT_EQ(long_path.size(), 160u);
  EXPECT_TRUE(content::packs::is_preview_path(long_path));
  // These cover a capital letter, dot segments, leading, doubled and trailing slashes, wrong
  // endings, a .mcmeta without .png before it, and a space.
  const char* refused[] = {
      "textures/blocks/Stone.png",    "textures/../blocks/stone.png", "/textures/blocks/stone.png",
      "textures//blocks/stone.png",   "textures/blocks/stone.png/",   "textures/blocks/stone.txt",
      "textures/blocks/stone.mcmeta", "textures/./stone.png",         "textures/blocks/st one.png",
  };
  for (const char* path : refused) EXPECT_FALSE(content::packs::is_preview_path(path)) << path;
  EXPECT_FALSE(content::packs::is_preview_path("t" + long_path));
  std::vector<std::string> paths(std::begin(refused), std::end(refused));
  paths.push_back("textures/blocks/stone.png");
  // Ten paths go in and one comes out: a refused path is left out without failing the rest of the
  // request.
  EXPECT_EQ(files(nullptr, paths)["files"].size(), 1u);
}

TEST_F(PackFilesTest, CountsPathsAndRefusesBadPacks) {
  // The count is of paths as asked, not of different ones: 600 repeats pass and give 600 answers.
  EXPECT_EQ(files(nullptr, std::vector<std::string>(600, "textures/blocks/stone.png"))["files"].size(), 600u);
  // "x" has no accepted folder or ending, yet 601 of them give tooMany: the count is taken before
  // paths are filtered.
  EXPECT_EQ(error_code_of(call("pack_files", {{"pack", nullptr}, {"paths", std::vector<std::string>(601, "x")}})),
            "packs.tooMany");
  // The file exists but is no archive, which has a code of its own, apart from a pack that is not
  // there. Both calls ask for no paths, so the pack is checked even when nothing is to be read
  // from it.
  write_file(packs() / "junk.zip", "nope");
  EXPECT_EQ(error_code_of(call("pack_files", {{"pack", "junk.zip"}, {"paths", ordered_json::array()}})),
            "packs.unreadable");
  EXPECT_EQ(error_code_of(call("pack_files", {{"pack", "deleted.zip"}, {"paths", ordered_json::array()}})),
            "packs.gone");
  EXPECT_EQ(call("pack_files", {{"pack", nullptr}}).kind, core::Reply::Kind::Text);  // "paths" is required
}

TEST_F(PackFilesTest, StopsAtTheTotalCap) {
  // The real bounds: 16 MiB a file, 160 MiB in all.
  const content::packs::PreviewLimits real;
  EXPECT_EQ(real.file_bytes, 16u * 1024 * 1024);
  EXPECT_EQ(real.total_bytes, 160u * 1024 * 1024);
  // The rule on small bounds: a path asked again is answered again, ten answers
  // of a 16 KiB file fill the 160 KiB total exactly, and the eleventh is left out.
  const content::packs::PreviewLimits small{.file_bytes = 16 * 1024, .total_bytes = 160 * 1024};
  // Exactly at the per-file bound, so the file still counts: 10 times 16 KiB is 160 KiB, and an
  // eleventh would make 176 KiB.
  const std::string big(small.file_bytes, 'b');
  python_zip(packs() / "big.zip", {{"pack.mcmeta", "{}"}, {std::string(kAssets) + "models/big.json", big}});
  const auto answered =
      content::packs::read_preview_files(root(), "big.zip", std::vector<std::string>(11, "models/big.json"), small);
  // The result may hold an error instead of a value, so the test must stop here before it is
  // dereferenced.
  ASSERT_TRUE(answered);
  EXPECT_EQ((*answered)["files"].size(), 10u);
  // A file above the per-file cap counts as missing in the pack: the jar's answers.
  python_zip(packs() / "huge.zip",
             {{"pack.mcmeta", "{}"}, {std::string(kAssets) + "textures/blocks/stone.png", big + "+"}});
  // The pack's stone is 16,385 bytes, one above the bound. Calling the reader directly lets the
  // test pass its own limits.
  const auto reply = content::packs::read_preview_files(root(), "huge.zip", {"textures/blocks/stone.png"}, small);
  ASSERT_TRUE(reply);
  ASSERT_EQ((*reply)["files"].size(), 1u);
  EXPECT_EQ((*reply)["files"][0]["fromPack"], false);
}

}  // namespace
}  // namespace tesk::test
