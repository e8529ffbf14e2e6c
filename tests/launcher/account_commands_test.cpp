/*
 * Sends the account commands to the core set up by the shared fixture, then checks the reply, the
 * account list in memory and the files on disk. A reply's kind separates values from errors; the
 * helpers here unpack the error code or look at shared state through its lock. Tests put that
 * state in place first, such as busy flags, a pending update or picture files, because the
 * commands' answers depend on it. Several tests follow one account through adding, switching and
 * removing, so the calls inside them rely on their order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "accounts/skins.h"
#include "accounts/store.h"
#include "accounts/view.h"
#include "core/core.h"
#include "support/command_fixture.h"
#include "update/update_state.h"

namespace tesk::launcher {
namespace {

namespace fs = std::filesystem;
using accounts::RgbaImage;
using json = nlohmann::json;

// Fills the picture with one byte value, four bytes per pixel. Widening width to size_t first
// keeps the product out of 32-bit arithmetic; 64 by 64 gives 16384 bytes before encoding.
std::string skin_png(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0x80)};
  return accounts::encode_png_rgba(image).value();
}

class AccountCommandsTest : public test::CommandFixture {
 protected:
  // A wrong reply kind is recorded but does not stop the helper, so a body that is not JSON then
  // throws in parse. An error object without a code yields an empty string, which matches none of
  // the expected codes.
  std::string error_code(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return json::parse(reply.body).value("code", "");
  }

  // The bytes are written as given, so a test can store an unacceptable picture under a .png name.
  fs::path skin_file(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / "picked" / name;
    test::write_file(path, bytes);
    return path;
  }

  // Tests plant this update and then look at whether a command cleared it or left it in place.
  void set_pending_update() { core_->update->lock()->pending = update::PendingUpdate{"9.9.9"}; }
  bool update_pending() { return core_->update->lock()->pending.has_value(); }

  // Counts the accounts held in memory, not those in the saved file.
  std::size_t account_count() { return core_->accounts->lock()->accounts.size(); }
};

TEST_F(AccountCommandsTest, NameRuleComesBeforeTheBusyRule) {
  // The flag stays up for the whole test. A bad name still gets login.invalidName, which proves
  // that the name is checked before the flag.
  core_->busy.lock()->launching = true;
  for (const char* name : {"ab", "Steve!", "seventeen_chars_x", "", "../evil"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_code(call("add_offline_account", {{"name", name}, {"skinPath", nullptr}})), "login.invalidName");
  }
  // With the flag unchanged, a valid three-character name gets past the name check and meets the
  // busy refusal instead.
  EXPECT_EQ(error_code(call("add_offline_account", {{"name", "abc"}, {"skinPath", nullptr}})), "repair.failure.busy");
  EXPECT_EQ(account_count(), 0U);
}

TEST_F(AccountCommandsTest, BusyRuleOfAllThree) {
  // Steve has to exist before the loop: the switch needs a target, and the counts below start from
  // one account.
  ASSERT_EQ(call("add_offline_account", {{"name", "Steve"}}).kind, core::Reply::Kind::Value);
  // The flag is stored as a pointer to member, so one loop can raise a different flag for each
  // row.
  struct Case {
    const char* flag;
    bool core::BusyFlags::*field;
    bool refused;
  };
  const Case cases[] = {
      {"launching", &core::BusyFlags::launching, true}, {"repairing", &core::BusyFlags::repairing, true},
      {"signingIn", &core::BusyFlags::signingIn, true}, {"updating", &core::BusyFlags::updating, true},
      {"running", &core::BusyFlags::running, false},    {"moving", &core::BusyFlags::moving, false},
  };
  // A permitted row adds Alex, switches back to Steve and removes Alex, so the list is back to one
  // account for the next row. A refused row must leave that single account alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    // A pointer to member needs the flags object itself, so the lock handle's operator* is called
    // by name before .* is applied.
    core_->busy.lock().operator*().*c.field = true;
    const core::Reply added = call("add_offline_account", {{"name", "Alex"}});
    const core::Reply switched = call("switch_account", {{"name", "Steve"}});
    const core::Reply removed = call("remove_account", {{"name", "Alex"}});
    core_->busy.lock().operator*().*c.field = false;
    if (c.refused) {
      EXPECT_EQ(error_code(added), "repair.failure.busy");
      EXPECT_EQ(error_code(switched), "repair.failure.busy");
      EXPECT_EQ(error_code(removed), "repair.failure.busy");
      EXPECT_EQ(account_count(), 1U);
    } else {
      EXPECT_EQ(value_of(added)["current"], "Alex");
      EXPECT_EQ(value_of(switched)["current"], "Steve");
      EXPECT_EQ(value_of(removed)["accounts"].size(), 1U);
    }
  }
}

TEST_F(AccountCommandsTest, AddWithSkinSwitchAndRemove) {
  const std::string png = skin_png(64, 64);
  // Planted before the add so that the check further down can show that a successful add clears
  // it.
  set_pending_update();
  const auto added =
      value_of(call("add_offline_account", {{"name", "Steve"}, {"skinPath", skin_file("s.png", png).string()}}));
  EXPECT_EQ(added["current"], "Steve");
  ASSERT_EQ(added["accounts"].size(), 1U);
  EXPECT_EQ(added["accounts"][0]["type"], "OFFLINE");
  EXPECT_EQ(added["accounts"][0]["skin"], accounts::png_file_data_url(*accounts::account_skin_path("Steve")));
  EXPECT_TRUE(added["accounts"][0]["head"].is_string());
  // The stored skin is the picked file byte for byte, not a newly encoded picture.
  EXPECT_EQ(test::read_file(*accounts::account_skin_path("Steve")), png);
  EXPECT_FALSE(update_pending());
  {
    // The saved store has the account, uuid and tokens "0".
    const auto saved = json::parse(test::read_file(data() / "config" / "Account.json"));
    EXPECT_EQ(saved["Current Account"], "Steve");
    EXPECT_EQ(saved["Accounts"][0]["UUID"], "0");
  }

  // Adding Alex moves the selection away from Steve, so the later switch to Steve is a real
  // change.
  ASSERT_EQ(value_of(call("add_offline_account", {{"name", "Alex"}}))["current"], "Alex");
  // The first add cleared the update, so it is planted again for the two switches.
  set_pending_update();
  // Names are matched with their case: "steve" does not find "Steve".
  EXPECT_EQ(error_code(call("switch_account", {{"name", "steve"}})), "account.notFound");
  EXPECT_TRUE(update_pending());  // a failed switch keeps it
  EXPECT_EQ(value_of(call("switch_account", {{"name", "Steve"}}))["current"], "Steve");
  EXPECT_FALSE(update_pending());

  // A profile skin under the same name goes too.
  test::write_file(*accounts::profile_skin_path("Steve"), png);
  // Steve is the current account at this point, so removing him also shows that the selection
  // passes to the remaining account.
  const auto removed = value_of(call("remove_account", {{"name", "Steve"}}));
  EXPECT_EQ(removed["current"], "Alex");
  ASSERT_EQ(removed["accounts"].size(), 1U);
  for (const auto& path :
       {accounts::head_path("Steve"), accounts::account_skin_path("Steve"), accounts::profile_skin_path("Steve")})
    EXPECT_FALSE(fs::exists(*path)) << *path;

  // None of the three announces itself: the reply carries the view.
  for (const auto& event : app_.sink.events()) EXPECT_NE(event.first, "accounts-changed");
}

TEST_F(AccountCommandsTest, SkinFailuresAddNothing) {
  std::string oversized = skin_png(64, 32);
  // One byte past the limit, on top of a picture whose 64 by 32 dimensions are accepted elsewhere
  // in these tests.
  oversized.resize(accounts::kMaxSkinBytes + 1, '\0');
  // The four paths stand for wrong dimensions, too many bytes, a missing file and a folder in
  // place of a file.
  const std::string cases[] = {skin_file("big.png", skin_png(128, 128)).string(),
                               skin_file("huge.png", oversized).string(), (dir_ / "missing.png").string(),
                               dir_.path().string()};
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(error_code(call("add_offline_account", {{"name", "Steve"}, {"skinPath", path}})), "login.invalidSkin");
  }
  EXPECT_EQ(account_count(), 0U);
  // A refused skin must not leave a head picture behind for an account that was not added.
  EXPECT_FALSE(fs::exists(*accounts::head_path("Steve")));
}

TEST_F(AccountCommandsTest, ExistingNameIsSelectedAndItsPicturesReplaced) {
  {
    // The account goes straight into memory, without a command. The inner block ends the lock
    // handle's life before the next command is called.
    auto store = core_->accounts->lock();
    store->accounts.push_back({"Alex", "0123456789abcdef0123456789abcdef", "0", "0", accounts::AccountKind::Microsoft,
                               accounts::AccountState::SignedOut});
  }
  // Selects another account first; otherwise Alex being current at the end could be left over from
  // earlier.
  ASSERT_EQ(value_of(call("add_offline_account", {{"name", "Other"}}))["current"], "Other");
  test::write_file(*accounts::head_path("Alex"), "old head");
  const auto view = value_of(
      call("add_offline_account", {{"name", "Alex"}, {"skinPath", skin_file("a.png", skin_png(64, 32)).string()}}));
  EXPECT_EQ(view["current"], "Alex");
  ASSERT_EQ(view["accounts"].size(), 2U);
  // Adding an offline account under a taken name keeps the existing entry and its type, so the
  // list stays at two.
  EXPECT_EQ(view["accounts"][0]["type"], "MICROSOFT");
  EXPECT_NE(test::read_file(*accounts::head_path("Alex")), "old head");
}

TEST_F(AccountCommandsTest, RemovingAnUnknownOrUnsafeNameDeletesNothing) {
  ASSERT_EQ(call("add_offline_account", {{"name", "Steve"}}).kind, core::Reply::Kind::Value);
  // Steve is already current; the switch is a way to get the view that the removals must return
  // unchanged.
  const auto before = value_of(call("switch_account", {{"name", "Steve"}}));
  // A file beside the cache folder that "../x" would reach.
  const fs::path outside = data() / "cache" / "evil.png";
  test::write_file(outside, "keep");
  // An unknown name is answered with the current view, not with an error. "../evil" aims at the
  // file written above, and the last check reads that file back.
  for (const char* name : {"Nobody", "../evil", "..", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(value_of(call("remove_account", {{"name", name}})), before);
  }
  EXPECT_EQ(test::read_file(outside), "keep");
}

TEST_F(AccountCommandsTest, PickSkin) {
  EXPECT_TRUE(value_of(call("pick_skin")).is_null());  // cancelled
  ASSERT_EQ(app_.dialogs.requests().size(), 1U);
  // Copied out of the list, since later picks in this test open more dialogs.
  const auto request = app_.dialogs.requests()[0];
  EXPECT_EQ(request.kind, platform::FileDialogRequest::Kind::Open);
  ASSERT_EQ(request.filters.size(), 1U);
  EXPECT_EQ(request.filters[0].name, "PNG");

  const fs::path good = skin_file("mine.png", skin_png(64, 64));
  app_.dialogs.set_answer(good);
  const auto picked = value_of(call("pick_skin"));
  EXPECT_EQ(picked, nlohmann::ordered_json({{"path", good.string()}, {"name", "mine.png"}}));

  std::string two_mib = skin_png(64, 64);
  // Twice the byte limit, so the size alone is reason enough to refuse it.
  two_mib.resize(2 * accounts::kMaxSkinBytes, '\0');
  // The picked file is checked before its path is returned, with the same error code that adding
  // an account gives for a bad skin.
  for (const fs::path& bad :
       {skin_file("two.png", two_mib), skin_file("wide.png", skin_png(128, 128)), dir_ / "gone.png"}) {
    SCOPED_TRACE(bad);
    app_.dialogs.set_answer(bad);
    EXPECT_EQ(error_code(call("pick_skin")), "login.invalidSkin");
  }
}

}  // namespace
}  // namespace tesk::launcher
