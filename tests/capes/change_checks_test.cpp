/*
 * Feeds plain values to the checks made around a cape change and compares the results, with no
 * back end or fixture involved. The inputs sit on both sides of each limit, and refusals are
 * compared by their error key. The last test covers the request body built from a cape key and a
 * revision.
 */
#include <gtest/gtest.h>

#include <string>

#include "capes/cape_download.h"
#include "capes/change_flow.h"
#include "capes/selection.h"
#include "core/text.h"

namespace tesk::capes {
namespace {

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

TEST(CapeKeyId, KindAndDashedId) {
  // The id comes back with its upper-case letters unchanged. The refused keys below have, in turn,
  // no dashes, another kind, an empty id, no colon, a longer kind and a digit that is not
  // hexadecimal.
  EXPECT_EQ(cape_key_id("custom:AAAAAAAA-0000-4000-8000-00000000000F", "custom"),
            "AAAAAAAA-0000-4000-8000-00000000000F");
  for (const char* key :
       {"custom:aaaaaaaa00004000800000000000000f", "animated:aaaaaaaa-0000-4000-8000-00000000000f", "custom:", "custom",
        "customx:aaaaaaaa-0000-4000-8000-00000000000f", "custom:aaaaaaaa-0000-4000-8000-00000000000g"}) {
    EXPECT_EQ(cape_key_id(key, "custom").error(), core::error_key("cape.notAllowed")) << key;
  }
}

TEST(CapePng, LengthDecodingAndSignature) {
  // The limit is 2097152 decoded bytes, signature included. Base64 turns each started group of 3
  // bytes into 4 characters: 699051 groups give 2796204.
  const std::string largest = kSignature + std::string(2097152 - 8, 'x');
  const std::string base64 = core::base64_encode(largest);
  EXPECT_EQ(base64.size(), 2796204U);
  EXPECT_TRUE(check_cape_png(base64));
  EXPECT_TRUE(check_cape_png(core::base64_encode(kSignature)));
  const auto invalid = std::unexpected(core::error_key("cape.invalidImage"));
  EXPECT_EQ(check_cape_png(base64 + "A"), invalid);
  // One byte more fills the last group, so the text is still 2796204 characters long. Only the
  // decoded size can refuse it.
  EXPECT_EQ(check_cape_png(core::base64_encode(largest + "y")), invalid);
  EXPECT_EQ(check_cape_png(core::base64_encode(std::string(2000, 'G'))), invalid);
  EXPECT_EQ(check_cape_png(core::base64_encode(kSignature.substr(0, 7))), invalid);
  EXPECT_EQ(check_cape_png("not base64!"), invalid);
}

TEST(CapeName, TrimmedCountedAndClean) {
  EXPECT_EQ(check_cape_name("  My cape \t"), "My cape");
  std::string forty;
  // Each character takes 3 bytes, so the accepted name is 120 bytes long: the limit of 40 counts
  // characters, not bytes.
  for (int i = 0; i < 40; ++i) forty += "\xE6\x96\x97";  // 40 Chinese characters
  EXPECT_EQ(check_cape_name(forty), forty);
  for (const std::string& name :
       {forty + "a", std::string("   "), std::string("a\xC2\x85z"), std::string("a\x01"), std::string()}) {
    EXPECT_EQ(check_cape_name(name).error(), core::error_key("cape.invalidName")) << name;
  }
}

TEST(CapeFileName, ProposedNames) {
  EXPECT_EQ(cape_file_name("a/b:c\"d"), "abcd");
  EXPECT_EQ(cape_file_name("Cape.. "), "Cape");
  EXPECT_EQ(cape_file_name("Cape. . "), "Cape.");  // one trim, then the dots, then one trim
  // Nothing remains once the forbidden characters, blanks and dots are gone, so the fallback name
  // is used.
  EXPECT_EQ(cape_file_name(" ..:*? "), "cape");
  EXPECT_EQ(cape_file_name("\xE6\x96\x97 cape"), "\xE6\x96\x97 cape");
  EXPECT_EQ(cape_file_name("tab\there"), "tabhere");
}

TEST(SelectionBody, KeysAreSortedAndKindsMapped) {
  struct Case {
    const char* key;
    std::optional<std::string> body;
  };
  // The bodies are compared as text, which works because nlohmann::json keeps object keys sorted.
  // An animated cape sends its slot as a string, "follow" becomes the kind "official", and a key
  // for one particular official cape has no body.
  const Case cases[] = {
      {"custom:c1", R"({"capeId":"c1","expectedRevision":7,"kind":"custom"})"},
      {"granted:g1", R"({"capeId":"g1","expectedRevision":7,"kind":"granted"})"},
      {"animated:3", R"({"expectedRevision":7,"kind":"animated","slotId":"3"})"},
      {"builtin:tesk/a.png", R"({"builtinId":"tesk/a.png","expectedRevision":7,"kind":"builtin"})"},
      {"none", R"({"expectedRevision":7,"kind":"none"})"},
      {"follow", R"({"expectedRevision":7,"kind":"official"})"},
      {"official:x", std::nullopt},
      {"weird", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto body = selection_body(c.key, 7);
    EXPECT_EQ(body ? std::optional<std::string>(body->dump()) : std::nullopt, c.body) << c.key;
  }
}

}  // namespace
}  // namespace tesk::capes
