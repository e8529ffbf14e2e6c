// The skin library: which pictures are skins, their ids and arm models, the
// index file, and the add, keep, update and remove commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accounts/skin_png.h"
#include "accounts/skins.h"
#include "accounts/view.h"
#include "content/skins/skin_fixture.h"
#include "content/skins/skin_index.h"
#include "content/skins/skin_rules.h"
#include "core/files.h"

namespace tesk::content::skins {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

// The id is taken from the decoded image, not from the bytes of the file, so different encodings
// of one picture can share it. The png must decode, as value() is called unchecked.
std::string id_of(const std::string& png) { return accounts::skin_id(accounts::decode_skin_png(png).value()); }

// A valid PNG grown to exactly `size` bytes with a private chunk before its end.
std::string padded_png(const std::string& png, std::size_t size) {
  // The closing IEND chunk has no data, only a length, a type and a checksum of 4 bytes each.
  const std::size_t end_chunk = 12;
  // The added chunk needs the same 12 bytes around its data: growing 1000 bytes to 5000 takes 3988
  // bytes of data. The size must be at least png.size() + 12, or the unsigned subtraction wraps.
  const std::size_t data = size - png.size() - 12;
  std::string chunk;
  // The lower-case first letter marks the chunk as ancillary, so a decoder that does not know it
  // may skip it.
  test::png_detail::chunk(chunk, "prVt", std::string(data, 'x'));
  return png.substr(0, png.size() - end_chunk) + chunk + png.substr(png.size() - end_chunk);
}

TEST(SkinIndexTest, ReadsEntriesStrictlyAndAnyFaultEmptiesTheWholeIndex) {
  const std::string good = R"({"id":"a","name":"A","slim":true,"addedAt":5})";
  struct Case {
    std::string text;
    std::vector<Saved> entries;
    bool broken;
  };
  // Only armsChosen may be left out, and then reads as false; unknown keys are ignored. One bad
  // entry discards the good ones beside it. An empty array is a valid empty index, but empty text
  // is broken.
  const std::vector<Case> cases = {
      {"[" + good + "]", {{"a", "A", true, false, 5}}, false},
      {R"([{"id":"a","name":"A","slim":false,"armsChosen":true,"addedAt":7,"extra":[1]}])",
       {{"a", "A", false, true, 7}},
       false},
      {"[]", {}, false},
      {"[" + good + R"(,{"id":"b","name":"B","slim":true}])", {}, true},          // no addedAt
      {R"([{"id":"a","id":"b","name":"A","slim":true,"addedAt":5}])", {}, true},  // a key twice
      {R"([{"id":"a","name":"A","slim":true,"addedAt":-1}])", {}, true},
      {R"([{"id":"a","name":"A","slim":true,"addedAt":1.5}])", {}, true},
      {R"([{"id":"a","name":"A","slim":"yes","addedAt":1}])", {}, true},
      {R"([{"id":"a","name":"A","slim":true,"armsChosen":1,"addedAt":1}])", {}, true},
      {R"({"id":"a"})", {}, true},
      {"[" + good, {}, true},
      {"", {}, true},
  };
  for (const auto& c : cases) {
    const auto read = parse_skin_index(c.text);
    EXPECT_EQ(read.entries, c.entries) << c.text;
    EXPECT_EQ(read.broken, c.broken) << c.text;
  }
}

TEST(SkinIndexTest, WritesPrettyWithTheKeysInTheirOrder) {
  // The output is indented by two spaces, has no final newline and keeps non-ASCII letters as
  // UTF-8 instead of escaping them.
  const auto text = serialize_skin_index({{"0123456789abcdef0123", "Ünï", true, false, 12}}).value();
  EXPECT_EQ(text,
            "[\n  {\n    \"id\": \"0123456789abcdef0123\",\n    \"name\": \"Ünï\",\n    \"slim\": true,\n"
            "    \"armsChosen\": false,\n    \"addedAt\": 12\n  }\n]");
  EXPECT_EQ(parse_skin_index(text).entries, (std::vector<Saved>{{"0123456789abcdef0123", "Ünï", true, false, 12}}));
}

// The length must be exact, and upper-case digits, slashes and dots are refused, so an id read
// from the index cannot lead out of the skins folder.
TEST(SkinPathTest, OnlyTwentyLowerCaseHexDigitsNameAFile) {
  EXPECT_TRUE(skin_file_path("0123456789abcdef0123"));
  for (const char* id : {"", "0123456789abcdef012", "0123456789abcdef01234", "0123456789ABCDEF0123",
                         "../../config/Config", "0123456789abcdef012/", "0123456789abcdef012g"})
    EXPECT_FALSE(skin_file_path(id)) << id;
}

TEST(SkinRulesTest, NamesAreCleanedAndCutToThirtyTwoCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Steve \t", "Steve"},
      {"a\x01"
       "b\x7f"
       "c\u0085d",
       "abcd"},
      {"\x01 \x02", ""},
      {std::string(40, 'x'), std::string(32, 'x')},
      {"\u00e9" + std::string(40, 'y'), "\u00e9" + std::string(31, 'y')},
      {"\U0001F600\U0001F600", "\U0001F600\U0001F600"},
  };
  for (const auto& [name, cleaned] : cases) EXPECT_EQ(clean_skin_name(name), cleaned) << name;
}

TEST(SkinRulesTest, SlimArmsAreDetectedFromTheClassicOnlyStrips) {
  // Every strip pixel gets `strip`, everything else opaque grey.
  const auto skin_with = [](std::uint32_t strip, std::uint32_t one_pixel = 0) {
    // The ranges are half-open. They cover the two columns at the right end of each arm's
    // unwrapped texture, which arms three pixels wide leave unused: first the right arm's top and
    // sides, then the left arm's.
    const auto in_strips = [](std::uint32_t x, std::uint32_t y) {
      return (x >= 50 && x < 52 && y >= 16 && y < 20) || (x >= 54 && x < 56 && y >= 20 && y < 32) ||
             (x >= 42 && x < 44 && y >= 48 && y < 52) || (x >= 46 && x < 48 && y >= 52 && y < 64);
    };
    return accounts::decode_skin_png(test::rgba_png(64, 64,
                                                    [&](std::uint32_t x, std::uint32_t y) {
                                                      // (55, 31) is the last pixel of the second strip.
                                                      // Zero means no special pixel, so a transparent one
                                                      // needs some colour, as in 0x33669900.
                                                      if (one_pixel != 0 && x == 55 && y == 31) return one_pixel;
                                                      return in_strips(x, y) ? strip : 0x808080FFu;
                                                    }))
        .value();
  };
  struct Case {
    const char* what;
    accounts::SkinImage skin;
    bool slim;
  };
  // One strip pixel that is not fully opaque is enough for slim; even alpha 0xFE counts. Opaque
  // strips are slim only if they are all black or all white, and a mix of the two is classic. A 64
  // x 32 skin is classic even when wholly transparent.
  const std::vector<Case> cases = {
      {"transparent", skin_with(0x00000000), true},
      {"half transparent", skin_with(0x123456FE), true},
      {"opaque black", skin_with(0x000000FF), true},
      {"opaque white", skin_with(0xFFFFFFFF), true},
      {"black with one white", skin_with(0x000000FF, 0xFFFFFFFF), false},
      {"coloured", skin_with(0x336699FF), false},
      {"coloured with one transparent", skin_with(0x336699FF, 0x33669900), true},
      {"64 x 32", accounts::decode_skin_png(test::rgba_png(64, 32, [](auto, auto) { return 0u; })).value(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_slim_arms(c.skin), c.slim) << c.what;
}

class SkinLibraryTest : public SkinCommandsFixture {};

TEST_F(SkinLibraryTest, EncodingsOfOnePictureGiveOneEntry) {
  const auto plain = skin_png(1);
  // Differs from plain only in the colour stored under the transparent 8 x 8 corner, which nobody
  // can see.
  const auto hidden_colour = skin_png(1, 64, 0xFF00FF00);
  accounts::RgbaImage decoded = accounts::decode_skin_png(plain).value();
  const auto libpng = accounts::encode_png_rgba(decoded).value();
  // The three files must differ in their bytes, or the single id below would say nothing about
  // encodings.
  ASSERT_NE(plain, hidden_colour);
  ASSERT_NE(plain, libpng);

  const auto first = add("First", plain);
  ASSERT_EQ(first["items"].size(), 1u);
  const auto id = first["items"][0]["id"].get<std::string>();
  EXPECT_EQ(id, id_of(plain));
  EXPECT_EQ(first["items"][0]["image"], core::png_data_url(plain));

  // The same picture again only renames the entry, and a blank name changes nothing.
  for (const auto& [png, name, shown] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {hidden_colour, "Second", "Second"}, {libpng, "  ", "Second"}, {plain, "Third", "Third"}}) {
    const auto view = add(name, png);
    ASSERT_EQ(view["items"].size(), 1u) << name;
    EXPECT_EQ(view["items"][0]["id"], id);
    EXPECT_EQ(view["items"][0]["name"], shown);
    // A rename keeps the time of the first add.
    EXPECT_EQ(view["items"][0]["addedAt"], first["items"][0]["addedAt"]);
  }
  EXPECT_EQ(core::read_file(skins() / (id + ".png")).value(), plain);
}

TEST_F(SkinLibraryTest, PicturesThatAreNoSkinsAndBadBase64AreRefused) {
  // The limit itself is still allowed; the first case below goes one byte past it.
  const auto exactly = padded_png(skin_png(2), accounts::kMaxSkinBytes);
  ASSERT_EQ(exactly.size(), accounts::kMaxSkinBytes);
  EXPECT_EQ(add("Big", exactly)["items"].size(), 1u);

  const auto refused = [&](const std::string& base64) {
    return error_of(call("skin_add", {{"name", "x"}, {"pngBase64", base64}}));
  };
  const auto b64 = [](const std::string& bytes) { return core::base64_encode(bytes); };
  const auto any = [](auto, auto) { return 0x112233FFu; };
  // Base64 turns both 1048576 and 1048577 bytes into 1398104 characters, so the length of the text
  // cannot tell the first case from an allowed skin; the decoded size has to. The last case is one
  // group of four longer. The JPEG text states its length of 11 because it contains zero bytes.
  // The case without padding needs a picture whose Base64 ends in "=", as find would otherwise cut
  // nothing.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"one byte over a mebibyte", b64(padded_png(skin_png(3), accounts::kMaxSkinBytes + 1))},
      {"128 x 128", b64(test::rgba_png(128, 128, any))},
      {"64 x 48", b64(test::rgba_png(64, 48, any))},
      {"a JPEG", b64(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(100, '\0'))},
      {"no padding", b64(skin_png(4)).substr(0, b64(skin_png(4)).find('='))},
      {"a line break", b64(skin_png(4)).insert(40, "\n")},
      {"longer than any skin", std::string(1'398'108, 'A')},
  };
  for (const auto& [what, base64] : cases) EXPECT_EQ(refused(base64), key("skin.invalid")) << what;
  EXPECT_EQ(value_of(call("skin_library"))["items"].size(), 1u);
}

TEST_F(SkinLibraryTest, SixtyEntriesFillTheLibraryAndAKnownSkinStillRenames) {
  const auto known = skin_png(7);
  std::vector<Saved> entries{{id_of(known), "Known", false, false, 1}};
  // With the known skin this makes 60 entries. The other 59 ids name no file, so the view cannot
  // show them.
  for (int i = 1; i < 60; ++i) entries.push_back({"gone" + std::to_string(i), "Gone", false, false, 1});
  ASSERT_TRUE(write_skin_index(entries));
  ASSERT_TRUE(core::write_atomic(skins() / (id_of(known) + ".png"), known));

  EXPECT_EQ(error_of(call("skin_add", {{"name", "New"}, {"pngBase64", core::base64_encode(skin_png(8))}})),
            key("skin.full"));
  // A refused add must not leave its picture behind.
  EXPECT_FALSE(fs::exists(skins() / (id_of(skin_png(8)) + ".png")));
  // Entries without their picture still count toward the limit, but "full" counts what is shown.
  const auto view = add("Renamed", known);
  ASSERT_EQ(view["items"].size(), 1u);
  EXPECT_EQ(view["items"][0]["name"], "Renamed");
  EXPECT_EQ(view["full"], false);
  // Saving the rename does not prune the entries that have no picture.
  EXPECT_EQ(read_skin_index().size(), 60u);
}

TEST_F(SkinLibraryTest, AnUnparseableIndexIsKeptAsideBeforeTheNextSave) {
  // The entry lacks addedAt, which makes the whole index broken.
  const std::string damaged = R"([{"id":"0123456789abcdef0123","name":"Old","slim":true}])";
  test::write_file(skins() / "index.json", damaged);
  EXPECT_EQ(value_of(call("skin_library"))["items"], json::array());
  // Reading alone changes nothing on disk.
  EXPECT_EQ(core::read_file(skins() / "index.json").value(), damaged);

  add("New", skin_png(9));
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(skins())) {
    if (entry.path().filename().string().starts_with("index.json.broken-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(core::read_file(aside[0]).value(), damaged);
  // The new index starts afresh: nothing of the damaged one is merged into it.
  EXPECT_EQ(read_skin_index().size(), 1u);
}

TEST_F(SkinLibraryTest, ArmModelsAreDetectedUnlessChosen) {
  const auto png = skin_png(10);  // coloured strips: classic
  EXPECT_EQ(add("Detected", png, nullptr)["items"][0]["slim"], false);
  EXPECT_EQ(read_skin_index()[0].armsChosen, false);

  const auto id = id_of(png);
  auto view = value_of(call("skin_update", {{"id", id}, {"slim", true}}));
  EXPECT_EQ(view["items"][0]["slim"], true);
  EXPECT_EQ(view["items"][0]["name"], "Detected");
  // A blank name and a null slim both mean "leave as it is".
  view = value_of(call("skin_update", {{"id", id}, {"name", " \t"}, {"slim", nullptr}}));
  EXPECT_EQ(view["items"][0]["name"], "Detected");
  EXPECT_EQ(view["items"][0]["slim"], true);
  view = value_of(call("skin_update", {{"id", id}, {"name", "Renamed"}}));
  EXPECT_EQ(view["items"][0]["name"], "Renamed");
  // Giving slim in an update also sets armsChosen. addedAt comes from the clock, so it is copied
  // from the entry itself.
  EXPECT_EQ(read_skin_index()[0], (Saved{id, "Renamed", true, true, read_skin_index()[0].addedAt}));

  // A stored arm model that was never chosen gives way to the picture's.
  auto entries = read_skin_index();
  entries[0].armsChosen = false;
  ASSERT_TRUE(write_skin_index(entries));
  EXPECT_EQ(value_of(call("skin_library"))["items"][0]["slim"], false);

  // Stating false counts as a choice too, although detection could give the same model; armsChosen
  // tells the two apart. The new entry stands first in the index.
  const auto chosen = add("Chosen", skin_png(11), false);
  EXPECT_EQ(read_skin_index()[0], (Saved{id_of(skin_png(11)), "Chosen", false, true, read_skin_index()[0].addedAt}));
  EXPECT_EQ(chosen["items"].size(), 2u);
  EXPECT_EQ(error_of(call("skin_update", {{"id", "ffffffffffffffffffff"}, {"name", "x"}})), key("skin.gone"));
}

TEST_F(SkinLibraryTest, RemoveDropsEveryEntryOfTheIdAndDeletesOnlyFilesOfTheSkinsFolder) {
  const auto png = skin_png(12);
  const auto id = id_of(png);
  add("A", png);
  auto entries = read_skin_index();
  // The same id twice: both copies are shown, and one removal must drop both.
  entries.push_back(entries[0]);
  const std::string outside = "../../config/Config";
  entries.push_back({outside, "Outside", false, false, 1});
  ASSERT_TRUE(write_skin_index(entries));
  test::write_file(data() / "config" / "Config.png", "keep me");
  test::write_file(skins() / (outside + ".png"), "keep me too");

  // An id that names no file in the skins folder is never shown, worn or deleted.
  EXPECT_EQ(value_of(call("skin_library"))["items"].size(), 2u);
  // Removing the outside id is no error, and the two shown entries stay.
  EXPECT_EQ(value_of(call("skin_remove", {{"id", outside}}))["items"].size(), 2u);
  EXPECT_TRUE(fs::exists(data() / "config" / "Config.png"));

  EXPECT_EQ(value_of(call("skin_remove", {{"id", id}}))["items"], json::array());
  // Empty means that the outside entry has left the index as well, not just the two copies.
  EXPECT_EQ(read_skin_index(), std::vector<Saved>{});
  EXPECT_FALSE(fs::exists(skins() / (id + ".png")));
  EXPECT_EQ(error_of(call("skin_remove", {{"id", id}})), key("skin.gone"));

  // A picture already deleted by hand does not stop the removal.
  add("B", png);
  fs::remove(skins() / (id + ".png"));
  EXPECT_EQ(value_of(call("skin_remove", {{"id", id}}))["items"], json::array());
}

TEST_F(SkinLibraryTest, TheViewShowsTheAccountAndItsOwnSkin) {
  auto view = value_of(call("skin_library"));
  // ordered_json compares its keys in order, so this fixes their sequence as well as the values.
  EXPECT_EQ(view, (ordered_json{{"items", ordered_json::array()},
                                {"worn", nullptr},
                                {"own", nullptr},
                                {"ownSlim", false},
                                {"account", nullptr},
                                {"full", false}}));
  EXPECT_EQ(error_of(call("skin_keep_own")), key("launch.noAccount"));

  add_offline_account("Alex");
  view = value_of(call("skin_library"));
  EXPECT_EQ(view["account"], "OFFLINE");
  EXPECT_EQ(view["own"], nullptr);
  // Having an account is not enough: it must also have a skin stored.
  EXPECT_EQ(error_of(call("skin_keep_own")), key("skin.noOwn"));

  const auto own = skin_png(13);
  test::write_file(*accounts::account_skin_path("Alex"), own);
  view = value_of(call("skin_library"));
  EXPECT_EQ(view["own"], core::png_data_url(own));
  // The own skin is not in the library yet, so there is no entry that worn could name.
  EXPECT_EQ(view["worn"], nullptr);

  view = value_of(call("skin_keep_own"));
  ASSERT_EQ(view["items"].size(), 1u);
  EXPECT_EQ(view["items"][0]["name"], "Alex");
  EXPECT_EQ(view["worn"], id_of(own));
  add("Other name", own);
  // Keeping the same picture again follows the rule for adds: the entry is renamed, here back to
  // the account's name.
  EXPECT_EQ(value_of(call("skin_keep_own"))["items"][0]["name"], "Alex");
}

}  // namespace
}  // namespace tesk::content::skins
