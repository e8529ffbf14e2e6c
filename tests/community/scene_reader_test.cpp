// The scene's readers: the end time, the caption, the service's answer and
// the cache file.

#include <gtest/gtest.h>

#include <limits>

#include "community/scene/scene_info.h"

namespace tesk::community {
namespace {

using nlohmann::json;

// Milliseconds since the epoch, the unit parse_ends_at returns; several rows below reach this one
// instant from different spellings.
constexpr std::uint64_t kJan31At8 = 1738310400000;  // 2025-01-31T08:00:00Z

// The table fixes how far the leniency goes. A T must divide date from time, the date needs year,
// month and day, and the time needs at least hour and minute; seconds and zone may be left out.
// The zone is subtracted: 10:00 at +2 and 03:00 at -05:00 are both 08:00 UTC. A result too large
// for 64 bits is held at kMax, and one before 1970 gives no value.
TEST(SceneEndsAt, ReadsLenientDateTimesAndNeverOverflows) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    const char* text;
    // Empty means the text gives no usable time, which differs from 0, the epoch itself.
    std::optional<std::uint64_t> ms;
  } cases[] = {
      {"2025-01-31T16:00:00+08:00", kJan31At8},
      {"2025-01-31T08:00:00Z", kJan31At8},
      {"2025-01-31T03:00-05:00", kJan31At8},
      {"2025-01-31T08:00:00.5Z", kJan31At8 + 500},
      {"2025-01-31T10:00:00+2", kJan31At8},
      {"2025-01-31T08:00", kJan31At8},  // no zone counts as UTC
      {"+2025-01-31-extra-pieces T08:00:00Z", kJan31At8},
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"2025-01-31 08:00:00Z", std::nullopt},
      {"2025-01T08:00Z", std::nullopt},
      {"2025-01-31T08Z", std::nullopt},
      {"2025-01-31Tab:00Z", std::nullopt},
      {"2025-01-31T08:00:xZ", std::nullopt},
      {"2025-01-31T08:00+x", std::nullopt},
      {"2025-13-31T08:00Z", 1769846400000},  // used as given: rolls into 2026
      {"9999999999999-01-01T00:00Z", kMax},
      {"-9999999999999-01-01T00:00Z", std::nullopt},
      {"+9223372036854775807-12-31T9223372036854775807:9223372036854775807:1e308Z", kMax},
      {"2025-01-31T08:00:infZ", kMax},
      {"2025-01-31T08:00:nanZ", std::nullopt},
      {"2025-01-31T08:00+9223372036854775807:9223372036854775807", std::nullopt},
      {"99999999999999999999-01-01T00:00Z", std::nullopt},  // not a 64-bit integer
      {"T", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ends_at(c.text), c.ms) << c.text;
}

// The cap counts characters, not bytes, and controls are dropped before the caption is judged
// blank.
TEST(SceneCaption, DropsControlsAndKeepsFortyCharacters) {
  EXPECT_EQ(clean_caption(std::string(50, 'c')), std::string(40, 'c'));
  EXPECT_EQ(clean_caption("line\nfeed"), "linefeed");
  // C2 85 and C2 9F are the UTF-8 forms of U+0085 and U+009F, so two-byte controls go as well.
  // Only blanks are left, and a caption of blanks counts as none.
  EXPECT_EQ(clean_caption(" \t\x01\xc2\x85 \xc2\x9f"), std::nullopt);
  // Blanks at the ends stay when there is something else to show.
  EXPECT_EQ(clean_caption(" padded "), " padded ");
  std::string forty_two;
  // Each pass adds one three-byte character: 126 bytes go in, 120 must come out, and no character
  // is split.
  for (int i = 0; i < 42; ++i) forty_two += "\xe6\x99\xaf";
  EXPECT_EQ(clean_caption(forty_two)->size(), 40U * 3);
}

// Puts a scene under the key that read_service_scene looks in.
json scene_answer(json scene) { return json{{"scene", std::move(scene)}}; }

// Only a bad id, or a photoType that is text but not an accepted type, rejects the scene. Any
// other bad field falls back to its default or to no value.
TEST(SceneAnswer, NormalisesEveryFieldButTheTwoThatReject) {
  const json base = {{"id", "spring-1"}};
  // Each call starts from the valid base and overwrites just the given keys, so a result can be
  // traced to one field.
  const auto read = [&](json changes) {
    json scene = base;
    scene.update(changes);
    return read_service_scene(scene_answer(scene));
  };
  const SceneInfo plain = *read(json::object());
  EXPECT_EQ(plain, (SceneInfo{"spring-1", 1, std::nullopt, 0.625, 0.78, std::nullopt, std::nullopt, "image/jpeg"}));

  // Numbers outside 0.05 to 0.95 are pulled to the nearer bound, while text, even "0.3", gives the
  // default 0.625.
  EXPECT_EQ(read({{"footX", 2}})->footX, 0.95);
  EXPECT_EQ(read({{"footX", -1}})->footX, 0.05);
  EXPECT_EQ(read({{"footX", "0.3"}})->footX, 0.625);
  EXPECT_EQ(read({{"footY", 0.5}})->footY, 0.5);
  // A revision that is negative or has a fraction becomes 1.
  EXPECT_EQ(read({{"revision", -4}})->revision, 1U);
  EXPECT_EQ(read({{"revision", 2.5}})->revision, 1U);
  EXPECT_EQ(read({{"revision", 7}})->revision, 7U);
  // Names match by exact case; an unknown action is dropped and the scene stays.
  EXPECT_EQ(read({{"action", "Dance"}})->action, std::nullopt);
  EXPECT_EQ(read({{"action", "dance"}})->action, "dance");
  EXPECT_EQ(read({{"action", 3}})->action, std::nullopt);
  EXPECT_EQ(read({{"caption", std::string(50, 'x')}})->caption, std::string(40, 'x'));
  EXPECT_EQ(read({{"caption", " \n "}})->caption, std::nullopt);
  EXPECT_EQ(read({{"caption", true}})->caption, std::nullopt);
  // The end may come as milliseconds or as date text, and the text follows the rules of
  // parse_ends_at.
  EXPECT_EQ(read({{"endsAt", kJan31At8}})->endsAt, kJan31At8);
  EXPECT_EQ(read({{"endsAt", "2025-01-31T16:00:00+08:00"}})->endsAt, kJan31At8);
  EXPECT_EQ(read({{"endsAt", -5}})->endsAt, std::nullopt);
  EXPECT_EQ(read({{"endsAt", 1.5}})->endsAt, std::nullopt);
  EXPECT_EQ(read({{"endsAt", "2025-01-31 08:00Z"}})->endsAt, std::nullopt);
  // A photoType that isn't text gives the default, unlike the unknown type image/gif further down,
  // which costs the whole scene.
  EXPECT_EQ(read({{"photoType", 5}})->photoType, "image/jpeg");
  EXPECT_EQ(read({{"photoType", "image/webp"}})->photoType, "image/webp");

  // No scene at all.
  EXPECT_EQ(read({{"photoType", "image/gif"}}), std::nullopt);
  EXPECT_EQ(read({{"id", std::string(65, 'a')}}), std::nullopt);
  EXPECT_EQ(read({{"id", "a_b"}}), std::nullopt);
  EXPECT_EQ(read({{"id", 5}}), std::nullopt);
  EXPECT_TRUE(read({{"id", std::string(64, 'a')}}).has_value());
  EXPECT_EQ(read_service_scene(json{{"scene", nullptr}}), std::nullopt);
  EXPECT_EQ(read_service_scene(json{{"scene", json::object()}}), std::nullopt);
  EXPECT_EQ(read_service_scene(json::array()), std::nullopt);
}

// The keys must come out in this order, which is not alphabetical, so scene_json has to return a
// JSON type that keeps insertion order.
TEST(SceneFile, WritesCompactlyInFieldOrderAndReadsItBack) {
  const SceneInfo scene{"s-1", 3, kJan31At8, 0.05, 0.95, "wave", "Hello", "image/png"};
  const std::string text = scene_json(scene).dump();
  EXPECT_EQ(text, R"({"id":"s-1","revision":3,"endsAt":1738310400000,"footX":0.05,"footY":0.95,"action":"wave",)"
                  R"("caption":"Hello","photoType":"image/png"})");
  EXPECT_EQ(read_scene_file(text), scene);
  const SceneInfo bare{"s-1", 1, std::nullopt, 0.625, 0.78, std::nullopt, std::nullopt, "image/jpeg"};
  // Missing optional fields are written as null, not left out.
  EXPECT_EQ(scene_json(bare).dump(),
            R"({"id":"s-1","revision":1,"endsAt":null,"footX":0.625,"footY":0.78,"action":null,"caption":null,)"
            R"("photoType":"image/jpeg"})");
  // Reading accepts any key order, skips the unknown key and takes absent endsAt, action and
  // caption as empty.
  EXPECT_EQ(read_scene_file(R"({"photoType":"image/png","footY":0.5,"footX":0.5,"revision":1,"id":"x","more":1})"),
            (SceneInfo{"x", 1, std::nullopt, 0.5, 0.5, std::nullopt, std::nullopt, "image/png"}));
}

// The file reader is stricter than the service reader: footX as text gives a default there but
// refuses the whole file here.
TEST(SceneFile, AFileThatFailsTheChecksHoldsNoScene) {
  const json good = json::parse(R"({"id":"s-1","revision":1,"footX":0.5,"footY":0.5,"photoType":"image/png"})");
  // Were the unchanged file refused, each refusal below would prove nothing.
  ASSERT_TRUE(read_scene_file(good.dump()).has_value());
  const json changes[] = {
      {{"id", "../../x"}},          {{"id", ""}},         {{"photoType", "text/html"}},
      {{"photoType", "image/gif"}}, {{"revision", -1}},   {{"revision", "1"}},
      {{"footX", "0.5"}},           {{"endsAt", "soon"}}, {{"caption", 5}},
      {{"action", json::array()}},
  };
  for (const json& change : changes) {
    json file = good;
    file.update(change);
    EXPECT_EQ(read_scene_file(file.dump()), std::nullopt) << change.dump();
  }
  // These five keys are required; the good file itself lacks the other three.
  for (const char* key : {"id", "revision", "footX", "footY", "photoType"}) {
    json file = good;
    file.erase(key);
    EXPECT_EQ(read_scene_file(file.dump()), std::nullopt) << key;
  }
  EXPECT_EQ(read_scene_file("not json"), std::nullopt);
  EXPECT_EQ(read_scene_file("[]"), std::nullopt);
}

}  // namespace
}  // namespace tesk::community
