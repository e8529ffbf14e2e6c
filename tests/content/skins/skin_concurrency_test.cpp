// Skin commands that overlap never lose one another's changes.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "content/skins/skin_fixture.h"

namespace tesk::content::skins {
namespace {

class SkinConcurrencyTest : public SkinCommandsFixture {};

TEST_F(SkinConcurrencyTest, OverlappingAddsAndRenamesKeepEveryEntry) {
  constexpr int kThreads = 4;
  constexpr int kEach = 6;
  std::vector<std::string> pictures;
  // Seeds 100 to 123 give 24 different pictures, fewer than the sixty entries that fill the
  // library.
  for (int i = 0; i < kThreads * kEach; ++i) pictures.push_back(core::base64_encode(skin_png(100 + i)));

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run; what is captured by
    // reference outlives the join. Thread t uses only indexes t * kEach to t * kEach + 5, so no
    // two threads add the same picture.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const auto& png = pictures[t * kEach + i];
        const auto name = "Skin " + std::to_string(t * kEach + i);
        EXPECT_EQ(call("skin_add", {{"name", "first"}, {"pngBase64", png}}).kind, core::Reply::Kind::Value);
        // The same picture again: a rename that must not drop anyone else's entry.
        EXPECT_EQ(call("skin_add", {{"name", name}, {"pngBase64", png}}).kind, core::Reply::Kind::Value);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  // Read only after the join. A lost add would leave fewer than 24 entries, and a lost rename
  // would leave an entry called "first".
  const auto entries = read_skin_index();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kEach));
  std::set<std::string> names;
  for (const auto& entry : entries) names.insert(entry.name);
  for (int i = 0; i < kThreads * kEach; ++i) EXPECT_TRUE(names.contains("Skin " + std::to_string(i))) << i;
}

}  // namespace
}  // namespace tesk::content::skins
