/*
 * Pins down how the account file is written and read, byte for byte where it matters.
 * write_account_file() plants the bytes, load() turns them into a store with the fixture's
 * protection, and summary() flattens that store to one line for comparison. Two flags are followed
 * throughout: loadFailed marks a file that could not be understood and blocks later saves, while
 * storageFailure reports a problem with storage and is cleared by a save that succeeds. Tests that
 * reuse the path rewrite or remove the file between steps, because loading can itself change it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accounts/fake_protection.h"
#include "accounts/store.h"
#include "core/paths.h"
#include "support/temp_dir.h"

namespace tesk::accounts {
namespace {

namespace fs = std::filesystem;

// "name|uuid|KIND|refresh|access" per account, then "current=<name or none>".
std::string summary(const AccountStore& store) {
  // Tokens appear as they are in memory, already unsealed. The state is left out; it has no place
  // in the file.
  std::string out;
  for (const Account& a : store.accounts) {
    out += a.name + "|" + a.uuid + "|" + std::string(account_kind_code(a.kind)) + "|" + a.refreshToken + "|" +
           a.accessToken + ";";
  }
  return out + "current=" + store.current.value_or("none");
}

class AccountFileTest : public ::testing::Test {
 protected:
  AccountStore load() { return load_accounts(protection); }
  void write_account_file(const std::string& bytes) { test::write_file(account_file_path(), bytes); }

  test::TempDir root;
  test::ScopedEnv data_root{"TESK_DATA_ROOT", root.path().c_str()};
  std::shared_ptr<test::FakeProtection> protection = std::make_shared<test::FakeProtection>();
};

TEST_F(AccountFileTest, WritesCompactSortedKeysAndReadsItBack) {
  AccountStore store{.protection = protection};
  store.accounts = {
      {"Alex", "0123456789abcdef0123456789abcdef", "rt", "at", AccountKind::Microsoft, AccountState::Online},
      {"Steve_1", "0", "0", "0", AccountKind::Offline, AccountState::SignedOut},
  };
  store.current = "Alex";
  ASSERT_TRUE(save_accounts(store).has_value());
  EXPECT_EQ(account_file_path(), root.path() / "config" / "Account.json");
  // Exact text is compared, so the order of keys and the lack of spaces are part of the format. A
  // token of "0" means no token and is written as it stands, not sealed.
  EXPECT_EQ(test::read_file(account_file_path()),
            R"({"Accounts":[{"Access Token":"dpapi:v1:c2VhbGVkOmF0","Account Type":"MICROSOFT","Name":"Alex",)"
            R"("Refresh Token":"dpapi:v1:c2VhbGVkOnJ0","UUID":"0123456789abcdef0123456789abcdef"},)"
            R"({"Access Token":"0","Account Type":"OFFLINE","Name":"Steve_1","Refresh Token":"0","UUID":"0"}],)"
            R"("Current Account":"Alex"})");

  const AccountStore loaded = load();
  EXPECT_EQ(summary(loaded),
            "Alex|0123456789abcdef0123456789abcdef|MICROSOFT|rt|at;Steve_1|0|OFFLINE|0|0;current=Alex");
  EXPECT_EQ(loaded.accounts[0].state, AccountState::SignedOut);  // state is never stored
  EXPECT_FALSE(loaded.loadFailed);
  EXPECT_FALSE(loaded.storageFailure);

  // Without a current account the key stays in the file with the value null.
  store.current.reset();
  store.accounts.clear();
  ASSERT_TRUE(save_accounts(store).has_value());
  EXPECT_EQ(test::read_file(account_file_path()), R"({"Accounts":[],"Current Account":null})");
}

TEST_F(AccountFileTest, ReadsOlderAndOddEntriesLeniently) {
  struct Case {
    const char* file;
    const char* expected;
  };
  // The type is Microsoft for its text in whatever case or for a number equal to 1; a trailing
  // space already makes it offline. A name or uuid that is missing or no string becomes the text
  // "null", a token that is missing, empty or no string becomes "0". Entries that are no objects
  // still give an account each. A current name without an account is kept, but the text "null"
  // counts as none.
  const Case cases[] = {
      {R"({"Accounts":[{"Account Type":"microsoft","Name":"a","UUID":"u"}]})", "a|u|MICROSOFT|0|0;current=none"},
      {R"({"Accounts":[{"Account Type":"MicroSoft","Name":"a"}]})", "a|null|MICROSOFT|0|0;current=none"},
      {R"({"Accounts":[{"Account Type":1,"Name":"a"}]})", "a|null|MICROSOFT|0|0;current=none"},
      {R"({"Accounts":[{"Account Type":1.0,"Name":"a"}]})", "a|null|MICROSOFT|0|0;current=none"},
      {R"({"Accounts":[{"Account Type":2,"Name":"a"}]})", "a|null|OFFLINE|0|0;current=none"},
      {R"({"Accounts":[{"Account Type":"MICROSOFT "}]})", "null|null|OFFLINE|0|0;current=none"},
      {R"({"Accounts":[{"Account Type":true}]})", "null|null|OFFLINE|0|0;current=none"},
      {R"({"Accounts":[{"Name":7,"UUID":null,"Refresh Token":5,"Access Token":""}]})",
       "null|null|OFFLINE|0|0;current=none"},
      {R"({"Accounts":[5,"x",null]})",
       "null|null|OFFLINE|0|0;null|null|OFFLINE|0|0;null|null|OFFLINE|0|0;current=none"},
      {R"({"Accounts":[{"Name":"a","Refresh Token":"0"}],"Current Account":"null"})",
       "a|null|OFFLINE|0|0;current=none"},
      {R"({"Accounts":[{"Name":"a"}],"Current Account":5})", "a|null|OFFLINE|0|0;current=none"},
      {R"({"Accounts":[{"Name":"a"}],"Current Account":"Nobody","Extra":1})", "a|null|OFFLINE|0|0;current=Nobody"},
      {R"({"Accounts":[{"Name":"a","Refresh Token":"dpapi:v1:c2VhbGVkOnJ0"}],"Current Account":"a"})",
       "a|null|OFFLINE|rt|0;current=a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_account_file(c.file);
    const AccountStore store = load();
    EXPECT_EQ(summary(store), c.expected);
    EXPECT_FALSE(store.loadFailed);
    EXPECT_FALSE(store.storageFailure);
    // Nothing was in the clear, so nothing was rewritten.
    EXPECT_EQ(test::read_file(account_file_path()), c.file);
  }
}

TEST_F(AccountFileTest, MissingOrEmptyFileIsAnEmptyStoreAndTheFirstChangeCreatesIt) {
  for (const bool empty_file : {false, true}) {
    SCOPED_TRACE(empty_file ? "empty file" : "missing file");
    // Clears what the round before left, so each round starts from its own state.
    fs::remove_all(root.path() / "config");
    if (empty_file) write_account_file("");
    AccountStore store = load();
    EXPECT_EQ(summary(store), "current=none");
    EXPECT_FALSE(store.loadFailed);
    EXPECT_FALSE(store.storageFailure);
    // In the first round the config folder does not exist either, so the save has to create both.
    ASSERT_TRUE(add_offline_entry(store, "Steve").has_value());
    EXPECT_EQ(test::read_file(account_file_path()),
              R"({"Accounts":[{"Access Token":"0","Account Type":"OFFLINE","Name":"Steve","Refresh Token":"0",)"
              R"("UUID":"0"}],"Current Account":"Steve"})");
  }
}

TEST_F(AccountFileTest, DamagedFileGivesAnEmptyFlaggedStoreAndIsNeverWritten) {
  // The list runs from text that is no JSON, wrong shapes and a missing closing brace to tokens
  // that cannot be unsealed, doubled keys and extreme nesting. One bad token fails the whole file:
  // the account "ok" is not loaded beside the broken "b", since the next save would then write a
  // list without "b".
  const std::string damaged[] = {
      "not json at all",
      "{}",
      "[]",
      R"({"Accounts":{}})",
      R"({"Accounts":[],"Current Account":"a")",
      R"({"Accounts":[{"Name":"a","Refresh Token":"dpapi:v2:c2VhbGVkOnJ0"}]})",
      R"({"Accounts":[{"Name":"a","Refresh Token":"dpapi:"}]})",
      R"({"Accounts":[{"Name":"a","Access Token":"dpapi:v1:c2VhbGVkOnJ0="}]})",  // bad padding
      R"({"Accounts":[{"Name":"a","Access Token":"dpapi:v1:c2VhbGVkOv9="}]})",   // stray bits
      R"({"Accounts":[{"Name":"a","Access Token":"dpapi:v1:c2VhbGVk*mF0"}]})",   // outside the alphabet
      R"({"Accounts":[{"Name":"a","Access Token":"dpapi:v1:"}]})",
      R"({"Accounts":[{"Name":"a","Access Token":"dpapi:v1:b3RoZXI="}]})",      // another user's seal
      R"({"Accounts":[{"Name":"a","Access Token":"dpapi:v1:c2VhbGVkOv8="}]})",  // unseals to invalid UTF-8
      R"({"Accounts":[{"Name":"a","Refresh Token":"secret-service:abc"}]})",
      R"({"Accounts":[{"Name":"ok"},{"Name":"b","Refresh Token":"dpapi:v9:x"}],"Current Account":"ok"})",
      // Which list is the player's cannot be told, so neither may be dropped by the next save.
      R"({"Accounts":[{"Name":"first"}],"Accounts":[{"Name":"second"}],"Current Account":"first"})",
      R"({"Accounts":[{"Name":"a","Name":"b"}]})",
      // Deep enough to exhaust the stack of anything that walks it recursively.
      R"({"Accounts":[{"Name":"a","Skin":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}]}",
  };
  for (const std::string& file : damaged) {
    // The nested case is over 200,000 characters long; the cut keeps failure output readable.
    SCOPED_TRACE(file.substr(0, 120));
    write_account_file(file);
    AccountStore store = load();
    EXPECT_EQ(summary(store), "current=none");
    EXPECT_TRUE(store.loadFailed);
    EXPECT_TRUE(store.storageFailure);

    // A store that came from a damaged file refuses both the edit's save and a plain one, so the
    // bytes on disk stay as they were.
    EXPECT_EQ(add_offline_entry(store, "Steve").error(), core::error_key("account.storageFailure"));
    EXPECT_EQ(save_accounts(store).error(), core::error_key("account.storageFailure"));
    EXPECT_TRUE(store.storageFailure);
    EXPECT_EQ(test::read_file(account_file_path()), file);
  }
}

TEST_F(AccountFileTest, ClearTextTokensAreSealedRightAfterLoading) {
  const std::string file =
      R"({ "Accounts": [ {"Name": "Alex", "Account Type": "MICROSOFT", "UUID": "u",)"
      R"( "Refresh Token": "clear-rt", "Access Token": "dpapi:v1:c2VhbGVkOmF0"} ], "Current Account": "Alex" })";
  write_account_file(file);
  AccountStore store = load();
  EXPECT_EQ(summary(store), "Alex|u|MICROSOFT|clear-rt|at;current=Alex");
  // The access token was sealed already but is sealed again, because memory holds it unsealed; the
  // spaces of the old file go too.
  EXPECT_EQ(protection->seals, 2);  // one save: both tokens of the one account
  EXPECT_FALSE(store.storageFailure);
  EXPECT_EQ(test::read_file(account_file_path()),
            R"({"Accounts":[{"Access Token":"dpapi:v1:c2VhbGVkOmF0","Account Type":"MICROSOFT","Name":"Alex",)"
            R"("Refresh Token":"dpapi:v1:c2VhbGVkOmNsZWFyLXJ0","UUID":"u"}],"Current Account":"Alex"})");

  // When that save cannot seal, the accounts still load; the page sees the failure.
  write_account_file(file);
  // Set before the load, because the sealing save happens inside it.
  protection->fail_seal = true;
  store = load();
  EXPECT_EQ(summary(store), "Alex|u|MICROSOFT|clear-rt|at;current=Alex");
  EXPECT_FALSE(store.loadFailed);
  // The two flags part here: the file was understood, so later saves stay possible.
  EXPECT_TRUE(store.storageFailure);
  EXPECT_EQ(test::read_file(account_file_path()), file);
}

TEST_F(AccountFileTest, SaveFailuresSetTheFlagAndSuccessClearsIt) {
  AccountStore store{.protection = protection};
  store.accounts = {{"Alex", "u", "rt", "at", AccountKind::Microsoft, AccountState::Online}};

  protection->fail_seal = true;
  EXPECT_EQ(save_accounts(store).error(), core::error_key("account.storageFailure"));
  EXPECT_TRUE(store.storageFailure);
  // Sealing comes before writing, so a failed seal leaves no file.
  EXPECT_FALSE(fs::exists(account_file_path()));

  protection->fail_seal = false;
  ASSERT_TRUE(save_accounts(store).has_value());
  EXPECT_FALSE(store.storageFailure);

  // A folder in the file's place: the write fails with the system's reason.
  fs::remove(account_file_path());
  // The inner folder keeps a plain remove from clearing the way, since only an empty folder can be
  // removed like that.
  fs::create_directories(account_file_path() / "in-the-way");
  const auto failed = save_accounts(store);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "account.storageFailure");
  // A failed seal above gave the bare key; a failed write adds a detail.
  EXPECT_TRUE(failed.error().detail.has_value());
  EXPECT_TRUE(store.storageFailure);

  fs::remove_all(account_file_path());
  ASSERT_TRUE(save_accounts(store).has_value());
  EXPECT_FALSE(store.storageFailure);

  // A store without sealing never writes a token.
  AccountStore unsealed;
  // No protection is set here, and the tokens "rt" and "at" would need sealing.
  unsealed.accounts = store.accounts;
  EXPECT_EQ(save_accounts(unsealed).error(), core::error_key("account.storageFailure"));
}

}  // namespace
}  // namespace tesk::accounts
