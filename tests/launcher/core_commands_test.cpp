/*
 * Exercises the settings, channel, machine and link commands through the fixture and compares
 * replies, the configuration in memory and the saved file. A refusal by a command is a JSON error
 * with a code and a detail, while bad arguments come back as plain text. Saving commands must keep
 * memory and file in step, so several tests provoke a failed write or delete the file between
 * calls. The channel commands also touch the repair and update state, which the tests prepare and
 * inspect through the same locks.
 */
#include "launcher/core_commands.h"

#include <gtest/gtest.h>

#include "core/config.h"
#include "game/repair/repair_state.h"
#include "support/command_fixture.h"
#include "update/update_state.h"

namespace tesk::launcher {
namespace {

using core::Reply;
using nlohmann::json;
using test::CommandFixture;

// Returns the whole error object, so that tests can compare the detail as well as the code.
json error_of(const Reply& reply) {
  EXPECT_EQ(reply.kind, Reply::Kind::Error) << reply.body;
  return json::parse(reply.body);
}

class CoreCommandsTest : public CommandFixture {};

TEST_F(CoreCommandsTest, SaveConfigKeepsFolderAndChannelsAndNormalises) {
  // Changes memory without saving; the values that survive the save below therefore come from
  // memory, not from a file.
  core_->config.with([](core::Config& c) {
    c.gameRoot = "/games/tesk";
    c.gameChannel = "beta";
  });
  const auto stored = value_of(call("save_config", {{"config",
                                                     {{"gameChannel", "stable"},
                                                      {"gameRoot", ""},
                                                      {"memoryGb", 99},
                                                      {"language", "ja_jp"},
                                                      {"unknownKey", true}}}}));
  EXPECT_EQ(stored["gameChannel"], "beta");
  EXPECT_EQ(stored["gameRoot"], "/games/tesk");
  // 99 is brought down to 8 instead of being refused.
  EXPECT_EQ(stored["memoryGb"], 8);
  EXPECT_EQ(stored["language"], "ja_jp");
  EXPECT_EQ(stored["glassStrength"], 70);  // missing keys take their defaults
  // The lambda returns a copy of the record, which is serialised after the lock is released.
  EXPECT_EQ(test::read_file(config_file()),
            core::serialize_config_pretty(core_->config.with([](auto& c) { return c; })));

  // The file, read back at the next start, is the same record.
  start();
  EXPECT_EQ(core_->config.with([](auto& c) { return c.memoryGb; }), 8);
}

TEST_F(CoreCommandsTest, SaveConfigRejectsWrongTypesAndMissingRecord) {
  // A missing argument gives a plain text reply, so the body is compared as it stands and not
  // parsed.
  EXPECT_EQ(call("save_config").body,
            "invalid args `config` for command `save_config`: command save_config missing required key config");
  const auto wrong = call("save_config", {{"config", {{"memoryGb", "4"}}}});
  EXPECT_EQ(wrong.kind, Reply::Kind::Text);
  // Only the beginning is fixed here; the rest describes the type error.
  EXPECT_TRUE(wrong.body.starts_with("invalid args `config` for command `save_config`: ")) << wrong.body;
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(CoreCommandsTest, AFailedWriteLeavesMemoryAsItWas) {
  // A plain file in the folder's place makes every save in this test fail.
  test::write_file(data() / "config", "a file where the folder must be");
  const auto failed = error_of(call("save_config", {{"config", {{"memoryGb", 6}}}}));
  EXPECT_EQ(failed["code"], "config.saveFailed");
  EXPECT_TRUE(failed["detail"].is_string());
  // 2 is the default: the refused 6 must not stay in memory when it could not be written.
  EXPECT_EQ(core_->config.with([](auto& c) { return c.memoryGb; }), 2);
  EXPECT_EQ(error_of(call("reset_settings"))["code"], "config.saveFailed");
  EXPECT_EQ(error_of(call("set_game_channel", {{"channel", "beta"}}))["code"], "config.saveFailed");
  EXPECT_EQ(core_->config.with([](auto& c) { return c.gameChannel; }), "stable");
}

TEST_F(CoreCommandsTest, ResetKeepsLanguageFolderAndChannels) {
  core_->config.with([](core::Config& c) {
    c.language = "en_us";
    c.gameRoot = "/g";
    c.launcherChannel = "beta";
    c.memoryGb = 6;
  });
  // The language, folder and launcher channel set above survive, while memoryGb goes from 6 back
  // to its default of 2.
  const auto reset = value_of(call("reset_settings"));
  EXPECT_EQ(reset["language"], "en_us");
  EXPECT_EQ(reset["gameRoot"], "/g");
  EXPECT_EQ(reset["launcherChannel"], "beta");
  EXPECT_EQ(reset["memoryGb"], 2);
}

TEST_F(CoreCommandsTest, ChannelValuesMustBeExact) {
  for (const char* channel : {"Beta", "", "nightly"}) {
    for (const char* command : {"set_game_channel", "set_launcher_channel"}) {
      const auto refused = error_of(call(command, {{"channel", channel}}));
      // The parentheses around the json value are needed because the preprocessor would otherwise
      // split the macro's arguments at the commas inside the braces.
      EXPECT_EQ(refused, (json{{"code", "config.saveFailed"}, {"detail", nullptr}})) << command << channel;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(CoreCommandsTest, ChannelCommandsFollowTheBusyFlags) {
  // The two commands obey different flags: a running game blocks the game channel but not the
  // launcher channel, and signing in does the reverse.
  struct Case {
    const char* command;
    bool core::BusyFlags::*flag;
    bool refused;
  };
  const Case cases[] = {
      {"set_game_channel", &core::BusyFlags::running, true},
      {"set_game_channel", &core::BusyFlags::signingIn, false},
      {"set_game_channel", &core::BusyFlags::moving, true},
      {"set_launcher_channel", &core::BusyFlags::running, false},
      {"set_launcher_channel", &core::BusyFlags::signingIn, true},
      {"set_launcher_channel", &core::BusyFlags::updating, true},
  };
  for (const auto& c : cases) {
    core_->busy.with([&](core::BusyFlags& flags) {
      // Clears the flag of the row before. Without this, "running" from the first row would still
      // refuse the second, which expects success.
      flags = {};
      flags.*c.flag = true;
    });
    const auto reply = call(c.command, {{"channel", "beta"}});
    if (c.refused)
      EXPECT_EQ(error_of(reply)["code"], "repair.failure.busy") << c.command;
    else
      EXPECT_EQ(value_of(reply), "beta") << c.command;
  }
}

TEST_F(CoreCommandsTest, TheSameChannelStillWritesAndClears) {
  // Plants a failed check that setting the game channel must clear, even though the channel does
  // not change.
  core_->repair->with([](game::RepairState& r) { r.check_failure = core::error_key("repair.failure.network"); });
  // The generation is read under the same lock that plants the update, giving a baseline for the
  // last check.
  const auto generation = core_->update->with([](update::UpdateState& u) {
    u.pending = update::PendingUpdate{"9.9.9"};
    return u.generation;
  });
  EXPECT_EQ(value_of(call("set_game_channel", {{"channel", "stable"}})), "stable");
  EXPECT_TRUE(std::filesystem::exists(config_file()));
  EXPECT_FALSE(core_->repair->with([](game::RepairState& r) { return r.check_failure.has_value(); }));

  // The file is deleted so that finding it again proves that the second command wrote it too.
  std::filesystem::remove(config_file());
  EXPECT_EQ(value_of(call("set_launcher_channel", {{"channel", "stable"}})), "stable");
  EXPECT_TRUE(std::filesystem::exists(config_file()));
  core_->update->with([&](update::UpdateState& u) {
    EXPECT_FALSE(u.pending.has_value());
    // The generation has risen by exactly one over both channel commands together.
    EXPECT_EQ(u.generation, generation + 1);
  });
}

TEST(RecommendedMemoryTest, Thresholds) {
  // The unsigned 64-bit type matters: 6 GiB does not fit in 32 bits.
  constexpr std::uint64_t kGiB = 1ULL << 30;
  // An unknown size and a size of zero both give the lowest recommendation, 2.
  EXPECT_EQ(recommended_memory_gb(std::nullopt), 2);
  EXPECT_EQ(recommended_memory_gb(0), 2);
  EXPECT_EQ(recommended_memory_gb(4 * kGiB), 2);
  // One byte below 6 GiB still gives 2; the step to 3 comes at exactly 6 GiB.
  EXPECT_EQ(recommended_memory_gb(6 * kGiB - 1), 2);
  EXPECT_EQ(recommended_memory_gb(6 * kGiB), 3);
  EXPECT_EQ(recommended_memory_gb(16 * kGiB), 4);
  EXPECT_EQ(recommended_memory_gb(24 * kGiB), 6);
}

TEST_F(CoreCommandsTest, MachineReportsThisMachine) {
  const auto reply = value_of(call("machine"));
  // Stops here on any other type, since the number is read as unsigned 64-bit below.
  ASSERT_TRUE(reply["totalMemory"].is_number_unsigned());
  EXPECT_EQ(reply.begin().key(), "totalMemory");
  // The memory size differs between machines, so the expected value is worked out from the
  // reported size.
  EXPECT_EQ(reply["recommendedGb"], recommended_memory_gb(reply["totalMemory"].get<std::uint64_t>()));
}

TEST_F(CoreCommandsTest, OpenUrlOnlyHandsOverHttpsLinks) {
  // The prefix must match exactly: the upper-case scheme is refused, and so is "https:/" with one
  // slash missing.
  for (const char* refused : {"http://example.test/", "HTTPS://example.test/", "https:/", "ftp://x.test/"}) {
    EXPECT_EQ(error_of(call("open_url", {{"url", refused}})), (json{{"code", "open.failed"}, {"detail", nullptr}}));
  }
  EXPECT_TRUE(app_.opened.empty());
  EXPECT_EQ(value_of(call("open_url", {{"url", "https://"}})), nullptr);
  EXPECT_EQ(app_.opened, std::vector<std::string>{"https://"});

  // Makes the fixture's opener fail; its message must arrive as the error's detail.
  app_.open_failure = "no handler";
  EXPECT_EQ(error_of(call("open_url", {{"url", "https://example.test/"}})),
            (json{{"code", "open.failed"}, {"detail", "no handler"}}));
  EXPECT_EQ(call("open_url").body,
            "invalid args `url` for command `open_url`: command open_url missing required key url");
}

}  // namespace
}  // namespace tesk::launcher
