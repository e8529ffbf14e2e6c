/*
 * Checks the data behind the capes view: its JSON form and the way back from the cache, player
 * uuids, the official capes answer and the builtin catalogue. A view is written with every key in
 * field order, while reading allows optional keys to be missing but refuses a text that is wrong
 * anywhere. The official answer is treated more leniently, entry by entry.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "accounts/account.h"
#include "capes/builtin.h"
#include "capes/official.h"
#include "capes/player_uuid.h"
#include "capes/view_json.h"
#include "support/temp_dir.h"

namespace tesk::capes {
namespace {

using json = nlohmann::ordered_json;

// Fills nearly every field, so the round trip would show a value that is lost or swapped. The worn
// key is also the key of the second item.
CapesView sample_view() {
  CapesView view;
  view.mode = CapesMode::Library;
  view.worn = "animated:bbbbbbbb-0000-4000-8000-000000000001";
  view.items.push_back(basic_item("follow", std::string(40, 'e')));
  Item slot;
  slot.key = view.worn;
  slot.group = CapeGroup::Animated;
  slot.name = "1";
  slot.version = std::string(64, 'a');
  slot.hasImage = true;
  slot.animation = Animation{2, 64, 32, {5, 100}};
  // Negative on purpose: the revision must survive as a signed number.
  slot.revision = -3;
  slot.bytes = 1234;
  // By position: active, expiresAt, retainedUntil, periodEndsAt, uploadsUsed. The empty one in the
  // middle must come back as none and not as an empty text.
  slot.slot = SlotInfo{true, "2027-01-01", std::nullopt, "2026-12-31", 1};
  view.items.push_back(slot);
  // The order is that of the keys listed in the next test, so 1 is used out of a limit of 10, with
  // maxSlots 2 and uploadsLimit 5.
  view.management = Management{true, true, true, false, 1, 10, true, 2, 5};
  view.uploaded = Uploaded{"custom:x", true};
  return view;
}

// A field without a value is written as null and not left out. Comparing the whole text also fixes
// the key order, which is why this file uses ordered_json; the library's default type would sort
// the keys.
TEST(CapesViewJson, KeysInFieldOrderAndNullsForNone) {
  CapesView bare;
  bare.items.push_back(basic_item("none", std::nullopt));
  EXPECT_EQ(serialize_capes_view(bare),
            R"({"mode":"unread","worn":"","items":[{"key":"none","group":"basic","name":"","version":"",)"
            R"("hasImage":false,"animation":null,"wearable":true,"revision":null,"canUpload":false,"blocked":false,)"
            R"("bytes":null,"addedAt":null,"slot":null}],"management":null,"uploaded":null})");
  const json full = capes_view_json(sample_view());
  std::vector<std::string> management_keys;
  for (const auto& [key, value] : full["management"].items()) management_keys.push_back(key);
  EXPECT_EQ(management_keys, (std::vector<std::string>{"canUpload", "canManage", "canAdd", "overLimit", "used", "limit",
                                                       "animatedEnabled", "maxSlots", "uploadsLimit"}));
  EXPECT_EQ(
      full["items"][1]["slot"].dump(),
      R"({"active":true,"expiresAt":"2027-01-01","retainedUntil":null,"periodEndsAt":"2026-12-31","uploadsUsed":1})");
}

TEST(CapesViewCacheFile, RoundTripAndOptionalKeys) {
  const CapesView view = sample_view();
  // Writing and reading back has to give an equal view, including the none values.
  EXPECT_EQ(read_capes_view(serialize_capes_view(view)), view);
  // Optional keys may be missing; unknown keys are ignored.
  const auto lean = read_capes_view(
      R"({"mode":"unbound","worn":"none","extra":1,"items":[{"key":"none","group":"basic","name":"","version":"",)"
      R"("hasImage":false,"wearable":true}],"management":{"canUpload":true,"canManage":false,"used":0,"limit":3}})");
  // The missing keys take their defaults: false for canUpload, 0 for maxSlots and none for
  // uploaded.
  ASSERT_TRUE(lean);
  EXPECT_FALSE(lean->items[0].canUpload);
  EXPECT_EQ(lean->management->maxSlots, 0U);
  EXPECT_FALSE(lean->uploaded);
}

// One wrong part makes the whole text no view, so nothing half-read is shown. The cases are an
// unknown mode or group, a key given twice at the top or inside an item, a missing required key, a
// management object without its required fields, a wrong type, text or a second document after the
// end, and an empty text.
TEST(CapesViewCacheFile, RejectsWhatIsNoView) {
  // A valid item, so the case that uses it can fail only through its incomplete management object.
  const std::string item = R"({"key":"none","group":"basic","name":"","version":"","hasImage":false,"wearable":true})";
  const std::string rejected[] = {
      R"({"mode":"offline","worn":"","items":[]})",
      R"({"mode":"local","worn":"","items":[{"key":"none","group":"other","name":"","version":"","hasImage":false,"wearable":true}]})",
      R"({"mode":"local","mode":"local","worn":"","items":[]})",
      R"({"mode":"local","worn":"","items":[{"key":"a","key":"b","group":"basic","name":"","version":"","hasImage":false,"wearable":true}]})",
      R"({"mode":"local","items":[]})",
      R"({"mode":"local","worn":"","items":[{"key":"none","group":"basic","name":"","version":"","wearable":true}]})",
      R"({"mode":"local","worn":"","items":[)" + item + R"(],"management":{"canUpload":true}})",
      R"({"mode":"local","worn":"","items":[{"key":"none","group":"basic","name":"","version":"","hasImage":"yes","wearable":true}]})",
      R"({"mode":"local","worn":"","items":[]} trailing)",
      R"({"mode":"local","worn":"","items":[]}{})",
      "",
  };
  for (const std::string& text : rejected) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_capes_view(text));
  }
}

// A stored uuid is used if it parses, and comes out in lower case with hyphens. If it doesn't, as
// with "not-a-uuid" or an offline account's "0", the uuid is derived from the player's name, so
// the same name gives the same uuid each time.
TEST(PlayerUuid, OfflineNamesAndStoredUuids) {
  // Java's UUID.nameUUIDFromBytes("OfflinePlayer:Steve").
  EXPECT_EQ(offline_player_uuid("Steve"), "5627dd98-e6be-3c21-b8a8-e92344183641");
  EXPECT_EQ(offline_player_uuid("Steve"), offline_player_uuid("Steve"));
  accounts::Account microsoft{"Alex", "0F1E2D3C4B5A49788695A4B3C2D1E0F9", "r", "a", accounts::AccountKind::Microsoft};
  EXPECT_EQ(player_uuid(microsoft), "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
  microsoft.uuid = "not-a-uuid";
  EXPECT_EQ(player_uuid(microsoft), offline_player_uuid("Alex"));
  const accounts::Account offline{"Alex", "0", "0", "0", accounts::AccountKind::Offline};
  EXPECT_EQ(player_uuid(offline), offline_player_uuid("Alex"));
}

// Seven entries go in and two come out. The others fail on a foreign host, on texture names of 31
// or 65 characters, on a "g" among 32 characters, and on an id that is no uuid. A bad entry is
// dropped without spoiling its neighbours.
TEST(OfficialCapesAnswer, EntriesThatDoNotParseAreLeftOut) {
  const std::string host = "https://textures.minecraft.net/texture/";
  const auto official = parse_official_capes(nlohmann::json::parse(R"({"capes":[
      {"id":"DDDDDDDD000040008000000000000001","url":")" + host + std::string(32, 'A') +
                                                                   R"(","alias":"\u00a76Gold"},
      {"id":"dddddddd-0000-4000-8000-000000000002","url":")" + host +
                                                                   std::string(64, 'f') + R"(","alias":"  \u0007 "},
      {"id":"dddddddd-0000-4000-8000-000000000003","url":"https://other.host/texture/)" +
                                                                   std::string(32, 'a') + R"("},
      {"id":"dddddddd-0000-4000-8000-000000000004","url":")" + host +
                                                                   std::string(31, 'a') + R"("},
      {"id":"dddddddd-0000-4000-8000-000000000005","url":")" + host +
                                                                   std::string(65, 'a') + R"("},
      {"id":"dddddddd-0000-4000-8000-000000000006","url":")" + host +
                                                                   std::string(31, 'a') + R"(g"},
      {"id":"nope","url":")" + host + std::string(32, 'a') + R"("}
    ],"activeCapeId":"DDDDDDDD000040008000000000000002"})"));
  ASSERT_EQ(official.capes.size(), 2U);
  // The id gains its hyphens, the texture name is lowered, and the section sign is removed from
  // the alias while the 6 behind it stays, hence "6Gold".
  EXPECT_EQ(official.capes[0], (OfficialCape{"dddddddd-0000-4000-8000-000000000001", "6Gold", std::string(32, 'a')}));
  // This alias holds only spaces and a control character. Nothing is left after cleaning, so the
  // id serves as the name.
  EXPECT_EQ(official.capes[1].name, "dddddddd-0000-4000-8000-000000000002");
  EXPECT_EQ(official.activeCapeId, "dddddddd-0000-4000-8000-000000000002");
  // An active id that is not text counts as none, and an answer that is not an object gives an
  // empty list; neither is an error.
  EXPECT_EQ(parse_official_capes(nlohmann::json::parse(R"({"activeCapeId":5})")).activeCapeId, std::nullopt);
  EXPECT_TRUE(parse_official_capes(nlohmann::json::array()).capes.empty());
}

// A worn builtin cape that the catalogue lacks is appended, so that it can still be shown among
// the items.
TEST(BuiltinCapes, CatalogueAndWornPaths) {
  const auto catalogue = builtin_cape_items();
  ASSERT_EQ(catalogue.size(), 16U);
  EXPECT_EQ(catalogue[4].key, "builtin:tesk/cosmetics/cape/minecon/2016.png");
  EXPECT_EQ(catalogue[15].name, "Miku");
  struct Case {
    const char* worn;
    // No value means that nothing is appended. An empty text is different: an item is appended and
    // its name is empty, as for "flag/.png".
    std::optional<std::string> added;  // name of the appended item
  };
  const Case cases[] = {
      {"builtin:tesk/cosmetics/cape/flag/spain.png", "spain"},
      {"builtin:tesk/cosmetics/cape/flag/japan.png", std::nullopt},
      {"builtin:tesk/cosmetics/cape/.png", std::nullopt},
      {"builtin:tesk/cosmetics/cape/a.b.png", std::nullopt},
      {"builtin:other/x.png", std::nullopt},
      {"builtin:tesk/cosmetics/cape/x.PNG", std::nullopt},
      {"builtin:tesk/cosmetics/cape/flag/.png", ""},
      {"custom:x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.worn);
    // A fresh catalogue for each case, so an item appended in one round can't raise the count in
    // the next.
    auto items = builtin_cape_items();
    add_worn_builtin_item(items, c.worn);
    // 17 is the catalogue's 16 and the worn item. Spain is added, while Japan is in the catalogue
    // already; a second dot, a foreign folder, the ending ".PNG" and a key that is not builtin are
    // refused.
    ASSERT_EQ(items.size(), c.added ? 17U : 16U);
    if (c.added) {
      EXPECT_EQ(items.back().name, *c.added);
    }
  }
  test::TempDir root;
  EXPECT_FALSE(client_jar_exists(root.path()));
  // Creates a folder at the jar's own path, so the path exists and only the check for a regular
  // file can say no.
  std::filesystem::create_directories(client_jar_path(root.path()));
  EXPECT_FALSE(client_jar_exists(root.path()));  // a folder of that name does not count
}

}  // namespace
}  // namespace tesk::capes
