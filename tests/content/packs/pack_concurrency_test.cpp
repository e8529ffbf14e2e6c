// pack_use called many times at once: options.txt keeps every other setting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/packs/pack_fixture.h"

namespace tesk::test {
namespace {

using nlohmann::ordered_json;

using PackConcurrencyTest = PackCommandTest;

// Eight calls share one options.txt, so a read and rewrite that overlapped another could lose
// lines; forty rounds give such an overlap many chances to show.
TEST_F(PackConcurrencyTest, OverlappingUsesKeepEveryOtherSetting) {
  zip_pack("a.zip");
  zip_pack("b.zip");
  std::string settings;
  for (int i = 0; i < 200; ++i) settings += "setting" + std::to_string(i) + ":" + std::to_string(i) + "\n";
  for (int round = 0; round < 40; ++round) {
    // Rewriting the file drops the pack lines of the round before, so what follows the settings
    // comes from this round.
    write_file(options(), settings);
    std::vector<core::Call> calls;
    for (int i = 0; i < 8; ++i)
      calls.push_back({"pack_use", ordered_json{{"pack", i % 2 == 0 ? "a.zip" : "b.zip"}}, {}});
    for (const auto& reply : call_all(calls)) ASSERT_EQ(reply.kind, core::Reply::Kind::Value) << reply.body;
    const std::string after = read_file(options());
    // The settings must come back byte for byte and in order, with the pack lines added behind
    // them.
    ASSERT_TRUE(after.starts_with(settings)) << "round " << round;
    const std::string packs = after.substr(settings.size());
    // Either pack may be the last written, but a list with both names or a repeated line fails.
    ASSERT_TRUE(packs == "resourcePacks:[\"a.zip\"]\nincompatibleResourcePacks:[]\n" ||
                packs == "resourcePacks:[\"b.zip\"]\nincompatibleResourcePacks:[]\n")
        << "round " << round << ": " << packs;
  }
  EXPECT_EQ(leftover_temporaries(working()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tesk::test
