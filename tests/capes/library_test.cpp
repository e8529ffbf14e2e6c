/*
 * Checks how the JSON of a cape library turns into a CapeLibrary, how that library turns into the
 * view's item list and worn key, and how an upload answer turns into a key. The parsing tests lay
 * changed sections over document(), a small document the parser accepts for kPlayer, so a refused
 * document or a dropped element comes down to what was changed. The view test fills in its
 * libraries directly and goes through no JSON. Tests share only constants, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "capes/library.h"
#include "capes/view_build.h"

namespace tesk::capes {
namespace {

using json = nlohmann::json;
constexpr const char* kPlayer = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
// Item hashes have to be 64 lower-case characters like these; the same length in upper case gets
// an item dropped further down.
const std::string kHash(64, 'a');
const std::string kHash2(64, 'b');

// update() replaces top-level keys whole and does not merge nested objects, so an extra selection
// with only a revision leaves no kind behind. The base is taken by value, which keeps the caller's
// object unchanged.
json merged(json base, const json& extra) {
  base.update(extra);
  return base;
}

json document(json extra = json::object()) {
  return merged({{"minecraftUuid", kPlayer}, {"selection", {{"kind", "none"}, {"revision", 3}}}}, extra);
}

// Keeps order and duplicates, so one comparison checks which items survived, how they were sorted
// and that nothing was merged.
std::vector<std::string> keys(const CapeLibrary& library) {
  std::vector<std::string> out;
  for (const Item& item : library.items) out.push_back(item.key);
  return out;
}

TEST(CapeLibraryFrame, OwnerAndSelectionDecide) {
  EXPECT_TRUE(parse_cape_library(document(), kPlayer));
  // The owner is compared without regard to case or dashes; the next line changes only the first
  // digit and is refused.
  EXPECT_TRUE(parse_cape_library(document({{"minecraftUuid", "0F1E2D3C4B5A49788695A4B3C2D1E0F9"}}), kPlayer));
  EXPECT_FALSE(parse_cape_library(document({{"minecraftUuid", "1f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"}}), kPlayer));
  EXPECT_FALSE(parse_cape_library(json::array(), kPlayer));
  // 7.0 is a whole number but a JSON float, and the revision has to be an integer.
  EXPECT_FALSE(parse_cape_library(document({{"selection", {{"kind", "none"}, {"revision", 7.0}}}}), kPlayer));
  EXPECT_FALSE(parse_cape_library(document({{"selection", {{"revision", 1}}}}), kPlayer));
  const auto negative = parse_cape_library(
      document({{"selection", {{"kind", "custom"}, {"revision", -1}, {"capeId", 5}, {"slotId", "AB"}}}}), kPlayer);
  ASSERT_TRUE(negative);
  // An unusable optional field does not fail the document: capeId 5 is no string and reads as
  // absent. The slot id "AB" comes out in lower case, and -1 stays because negative integers are
  // accepted.
  EXPECT_EQ(negative->selection, (CapeSelection{"custom", std::nullopt, std::nullopt, "ab", -1}));
  // Nothing but the frame: no items, no official capes, every quota false or 0.
  EXPECT_TRUE(negative->items.empty());
  EXPECT_FALSE(negative->official);
  EXPECT_EQ(negative->management, Management{});
}

TEST(CapeLibraryItems, ElementsFailingTheirChecksAreDropped) {
  // Nine delays for eight frames: the trailing -1 is not kept, which leaves eight and makes the
  // counts agree.
  const json animation = {
      {"frames", 8}, {"frameWidth", 128}, {"frameHeight", 64}, {"delays", {5, 5, 5, 5, 5, 5, 5, 5, -1}}};
  const json good_animated = merged({{"id", "AAAAAAAA-0000-4000-8000-000000000001"},
                                     {"hash", kHash},
                                     {"name", "Anim"},
                                     {"kind", "animated"},
                                     {"status", "AVAILABLE"}},
                                    animation);
  // 65 frames cannot match the eight kept delays, and an element of kind "animated" is dropped
  // along with its animation.
  json too_many = good_animated;
  too_many["id"] = "aaaaaaaa-0000-4000-8000-000000000002";
  too_many["frames"] = 65;
  // Same id and same bad frames, but a still cape does not need its animation. The id ending in 02
  // must therefore appear exactly once in the keys.
  json still_kind = too_many;
  still_kind["kind"] = "still";
  // Three of these eight elements survive: the animated one, the still one and "case". The others
  // fail on an upper-case hash, an id without dashes, a name with nothing left after cleaning, or
  // not being an object.
  const json granted = json::array({
      good_animated,
      too_many,
      still_kind,
      {{"id", "aaaaaaaa-0000-4000-8000-000000000003"}, {"hash", std::string(64, 'A')}, {"name", "upper hash"}},
      {{"id", "aaaaaaaa00004000800000000000000a"}, {"hash", kHash}, {"name", "no dash"}},
      {{"id", "aaaaaaaa-0000-4000-8000-000000000004"}, {"hash", kHash}, {"name", " \x01 "}},
      {{"id", "aaaaaaaa-0000-4000-8000-000000000005"}, {"hash", kHash}, {"name", "case"}, {"status", "available"}},
      7,
  });
  // Both elements carry the same id and both are kept, as custom items are not deduplicated.
  const json custom = json::array({
      {{"id", "cccccccc-0000-4000-8000-000000000001"},
       {"hash", kHash2},
       {"name", " \x01 "},
       {"status", "AVAILABLE"},
       {"revision", 4},
       {"bytes", 2.5},
       {"createdAt", "2026-01-01"}},
      {{"id", "cccccccc-0000-4000-8000-000000000001"}, {"hash", kHash2}, {"bytes", -1}},
  });
  // Given in the order 3, unnumbered, 1, and expected back as 1, 3, unnumbered.
  const json slots = json::array({
      {{"id", "bbbbbbbb-0000-4000-8000-000000000003"},
       {"slotNo", 3},
       {"active", true},
       {"item", merged({{"hash", kHash}, {"status", "PENDING"}}, animation)}},
      {{"id", "bbbbbbbb-0000-4000-8000-00000000000f"}, {"item", nullptr}},
      {{"id", "bbbbbbbb-0000-4000-8000-000000000001"},
       {"slotNo", 1},
       {"active", false},
       {"canUpload", true},
       {"revision", 9},
       {"uploadsUsed", 2},
       {"item", merged({{"hash", kHash}, {"status", "AVAILABLE"}}, animation)}},
  });
  const auto library = parse_cape_library(
      document({{"granted", {{"items", granted}}}, {"animated", {{"slots", slots}}}, {"items", custom}}), kPlayer);
  ASSERT_TRUE(library);
  // Granted, then animated, then custom is the parser's own order: nlohmann::json sorts object
  // keys, so "animated" comes before "granted" in the document itself. Ids are lower-cased in the
  // keys.
  EXPECT_EQ(keys(*library), (std::vector<std::string>{
                                "granted:aaaaaaaa-0000-4000-8000-000000000001",
                                "granted:aaaaaaaa-0000-4000-8000-000000000002",
                                "granted:aaaaaaaa-0000-4000-8000-000000000005",
                                "animated:bbbbbbbb-0000-4000-8000-000000000001",
                                "animated:bbbbbbbb-0000-4000-8000-000000000003",
                                "animated:bbbbbbbb-0000-4000-8000-00000000000f",
                                "custom:cccccccc-0000-4000-8000-000000000001",
                                "custom:cccccccc-0000-4000-8000-000000000001",
                            }));
  const auto& items = library->items;
  ASSERT_TRUE(items[0].animation);
  EXPECT_EQ(items[0].animation->delays.size(), 8U);
  EXPECT_TRUE(items[0].hasImage);
  EXPECT_FALSE(items[1].animation);  // a still cape keeps no animation
  // Item 2 is "case": its status "available" does not equal "AVAILABLE", so it stays listed but
  // without a picture, blocked and not wearable.
  EXPECT_FALSE(items[2].hasImage);
  EXPECT_FALSE(items[2].wearable);
  EXPECT_TRUE(items[2].blocked);
  // Inactive slot with an available picture: shown, not wearable.
  EXPECT_EQ(items[3].name, "1");
  EXPECT_TRUE(items[3].hasImage);
  EXPECT_FALSE(items[3].wearable);
  EXPECT_TRUE(items[3].canUpload);
  EXPECT_EQ(items[3].revision, 9);
  EXPECT_EQ(items[3].slot->uploadsUsed, 2U);
  // Picture not available: hash kept as version, blocked.
  EXPECT_EQ(items[4].version, kHash);
  EXPECT_FALSE(items[4].hasImage);
  EXPECT_TRUE(items[4].blocked);
  // No picture at all, no number: named "1", not blocked.
  EXPECT_EQ(items[5].name, "1");
  EXPECT_EQ(items[5].version, "");
  EXPECT_FALSE(items[5].blocked);
  // A custom cape may have an empty name; sizes that are no counts are dropped.
  EXPECT_EQ(items[6].name, "");
  EXPECT_EQ(items[6].revision, 4);
  EXPECT_EQ(items[6].bytes, std::nullopt);
  EXPECT_EQ(items[6].addedAt, "2026-01-01");
  EXPECT_EQ(items[7].bytes, std::nullopt);
}

TEST(CapeLibraryAnimation, FramesMustMatchTheKeptDelays) {
  json animation = {{"frames", 8}, {"frameWidth", 128}, {"frameHeight", 64}, {"delays", {1, 2, 3, 4, 5, 6, 7, 8, -1}}};
  EXPECT_TRUE(read_animation(animation));
  // Nine equals the raw length of the list but not the eight delays kept, so the comparison is
  // made after the -1 is gone.
  animation["frames"] = 9;
  EXPECT_FALSE(read_animation(animation));
  // 128 by 63 misses the two-to-one shape. The next size, 2048 by 1024, has that shape and is
  // still refused, so the shape alone is not enough.
  EXPECT_FALSE(read_animation({{"frames", 2}, {"frameWidth", 128}, {"frameHeight", 63}, {"delays", {1, 1}}}));
  EXPECT_FALSE(read_animation({{"frames", 2}, {"frameWidth", 2048}, {"frameHeight", 1024}, {"delays", {1, 1}}}));
  EXPECT_FALSE(read_animation({{"frames", 2}, {"frameWidth", 64}, {"frameHeight", 32}, {"delays", "1,1"}}));
}

TEST(CapeLibraryManagement, QuotasAndTheSyncedOfficialSection) {
  const json official = {{"capes",
                          {{{"id", "dddddddd-0000-4000-8000-000000000001"},
                            {"url", "http://textures.minecraft.net/texture/" + std::string(40, 'e')}}}},
                         {"activeCapeId", "DDDDDDDD000040008000000000000001"}};
  json synced = official;
  synced["synced"] = true;
  const auto library =
      parse_cape_library(document({{"permissions", {{"upload", true}, {"manage", true}}},
                                   {"capeQuota", {{"canAdd", false}, {"overLimit", true}, {"used", 3}, {"limit", -2}}},
                                   {"animated", {{"enabled", 1}, {"maxSlots", 2}, {"uploadsLimit", 5}}},
                                   {"official", synced}}),
                         kPlayer);
  ASSERT_TRUE(library);
  // A limit of -2 reads as 0, and enabled given as the number 1 is not a boolean and reads as
  // false; the counts 3, 2 and 5 pass unchanged.
  EXPECT_EQ(library->management, (Management{false, true, false, true, 3, 0, false, 2, 5}));
  ASSERT_TRUE(library->official);
  EXPECT_EQ(library->official->activeCapeId, "dddddddd-0000-4000-8000-000000000001");
  // The same section without "synced": true is treated as no official section at all, even though
  // its capes are well formed.
  EXPECT_FALSE(parse_cape_library(document({{"official", official}}), kPlayer)->official);
}

TEST(LibraryView, WornKeyAndItemOrder) {
  OfficialCapes official{{{"dddddddd-0000-4000-8000-000000000001", "Migrator", std::string(40, 'e')}},
                         "dddddddd-0000-4000-8000-000000000001"};
  // The pointers refer to the two locals above, which have to outlive the table.
  struct Case {
    CapeSelection selection;
    const OfficialCapes* official;
    std::string worn;
  };
  const OfficialCapes none{};
  // A known kind with its id gives "kind:id"; custom without an id, or a kind in the wrong case,
  // falls back to "follow". Official without an id takes the account's active cape, while an
  // explicit "x" is used even though the account does not list it.
  const Case cases[] = {
      {{"none", {}, {}, {}, 0}, &none, "none"},
      {{"custom", "c1", {}, {}, 0}, &none, "custom:c1"},
      {{"custom", {}, {}, {}, 0}, &none, "follow"},
      {{"Custom", "c1", {}, {}, 0}, &none, "follow"},
      {{"animated", {}, {}, "s1", 0}, &none, "animated:s1"},
      {{"builtin", {}, {}, {}, 0}, &none, "none"},
      {{"official", {}, {}, {}, 0}, &official, "official:dddddddd-0000-4000-8000-000000000001"},
      {{"official", {}, {}, {}, 0}, &none, "follow"},
      {{"official", "x", {}, {}, 0}, &official, "official:x"},
  };
  for (const Case& c : cases) {
    CapeLibrary library;
    library.selection = c.selection;
    EXPECT_EQ(library_view(library, *c.official, false).worn, c.worn) << c.selection.kind;
  }

  CapeLibrary library;
  library.selection = {"builtin", {}, "tesk/cosmetics/cape/flag/spain.png", {}, 1};
  const CapesView with_jar = library_view(library, official, true);
  EXPECT_EQ(with_jar.mode, CapesMode::Library);
  // One official cape, 16 items that appear only with the jar flag, and the selected built-in at
  // the end, behind two leading entries: 20 in all. Without the flag just the first three remain.
  ASSERT_EQ(with_jar.items.size(), 2U + 1U + 16U + 1U);
  EXPECT_EQ(with_jar.items[0].version, std::string(40, 'e'));
  EXPECT_TRUE(with_jar.items[0].hasImage);
  EXPECT_EQ(with_jar.items[2].key, "official:dddddddd-0000-4000-8000-000000000001");
  EXPECT_EQ(with_jar.items.back().name, "spain");
  EXPECT_EQ(library_view(library, OfficialCapes{official.capes, "other"}, false).items.size(), 3U);
  // The first entry shows the active official cape's picture, so an active id that matches no
  // listed cape leaves it without one.
  EXPECT_FALSE(library_view(library, OfficialCapes{official.capes, "other"}, false).items[0].hasImage);
}

TEST(UploadAnswer, CustomThenAnimatedKeys) {
  EXPECT_EQ(read_upload_answer({{"uploadedId", "AAAAAAAA-0000-4000-8000-000000000001"}, {"deduplicated", true}}),
            (Uploaded{"custom:aaaaaaaa-0000-4000-8000-000000000001", true}));
  // The uploadedId lacks dashes, a form also refused for granted items, and the key comes from the
  // slot id. The number 1 is no boolean, so deduplicated is false.
  EXPECT_EQ(read_upload_answer({{"uploadedId", "aaaaaaaa00004000800000000000000a"},
                                {"animatedSlotId", "bbbbbbbb-0000-4000-8000-000000000001"},
                                {"deduplicated", 1}}),
            (Uploaded{"animated:bbbbbbbb-0000-4000-8000-000000000001", false}));
  EXPECT_EQ(read_upload_answer(json::object()), std::nullopt);
  EXPECT_EQ(read_upload_answer(nullptr), std::nullopt);
}

}  // namespace
}  // namespace tesk::capes
