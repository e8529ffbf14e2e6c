/*
 * Sends batches of cape commands through call_all and checks what they leave behind. The first
 * test works as the fixture's Microsoft account against the loopback fake and counts handshakes
 * and uploaded capes; the second makes an offline account current and compares the selections file
 * on disk. Both write the client jar first, so that the builtin key they wear names an entry in
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cape_fixture.h"
#include "capes/game_file.h"
#include "capes/player_uuid.h"

namespace tesk::capes {
namespace {

using json = nlohmann::json;

using CapeConcurrencyTest = CapeFixture;

TEST_F(CapeConcurrencyTest, CapeCommandsOverlap) {
  add_client_jar();
  // This call precedes the batch, so the single handshake counted at the end covers it too: no
  // command in the batch may open a second session.
  ASSERT_EQ(capes(true)["mode"], "library");
  std::vector<core::Call> calls;
  for (int i = 0; i < 4; ++i) {
    // The literal stops one digit short of a full UUID and i supplies it, so the four uploads
    // carry different request ids; i has to stay a single digit.
    const std::string id = "6a1f3b2c-9d4e-4f5a-8b6c-7d8e9f0a1b2" + std::to_string(i);
    calls.push_back({"upload_cape", upload("Cape " + std::to_string(i), fake_png(std::to_string(i)), id), {}});
    calls.push_back({"capes", json{{"refresh", true}}, {}});
    calls.push_back({"cape_image", json{{"key", "builtin:tesk/cosmetics/cape/flag/japan.png"}}, {}});
    calls.push_back({"wear_cape", json{{"key", "none"}}, {}});
  }
  const auto replies = call_all(calls);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // Two selections at once may meet the same revision; the service refuses the later one.
    if (calls[i].name == "wear_cape" && replies[i].kind == core::Reply::Kind::Error) {
      EXPECT_EQ(code_of(replies[i]), "cape.conflict");
      continue;
    }
    EXPECT_EQ(replies[i].kind, core::Reply::Kind::Value) << calls[i].name << " " << replies[i].body;
  }
  // One session served them all, and every upload is in the library now.
  EXPECT_EQ(fake_.count("handshake"), 1U);
  const json last = capes(true);
  EXPECT_EQ(last["mode"], "library");
  std::size_t custom = 0;
  for (const json& item : last["items"]) custom += item["group"] == "custom" ? 1 : 0;
  EXPECT_EQ(custom, 4U);
}

// Overlapping choices of one player rewrite the file from one another's
// result, never from the same old bytes: every other player's line stays.
TEST_F(CapeConcurrencyTest, OverlappingWearsKeepEveryOtherPlayersLine) {
  add_client_jar();
  add_account({"Alex", "0", "0", "0", accounts::AccountKind::Offline});
  const std::string own = offline_player_uuid("Alex") + ".selected=";
  std::string others;
  for (int i = 0; i < 200; ++i) others += "player-" + std::to_string(i) + ".selected=none\n";
  const std::vector<std::string> keys = {"none", "builtin:tesk/cosmetics/cape/flag/japan.png"};
  for (int round = 0; round < 40; ++round) {
    // Each round starts again from a file with no line for Alex, so the 200 other lines must come
    // first and Alex's line after them.
    test::write_file(cape_selections_path(game_root()), others);
    std::vector<core::Call> calls;
    for (int i = 0; i < 8; ++i) calls.push_back({"wear_cape", json{{"key", keys[i % 2]}}, {}});
    const auto replies = call_all(calls);
    for (const auto& reply : replies) ASSERT_EQ(reply.kind, core::Reply::Kind::Value) << reply.body;
    const std::string file = test::read_file(cape_selections_path(game_root()));
    ASSERT_TRUE(file.starts_with(others)) << "round " << round;
    const std::string rest = file.substr(others.size());
    // Either key may win, but exactly one line may follow the others. The colon of the builtin key
    // is escaped in the file.
    ASSERT_TRUE(rest == own + "none\n" || rest == own + "builtin\\:tesk/cosmetics/cape/flag/japan.png\n")
        << "round " << round << ": " << rest;
  }
  EXPECT_EQ(test::leftover_temporaries(game_root()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tesk::capes
