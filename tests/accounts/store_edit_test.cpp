/*
 * Checks the functions that change an account store in memory and then write it to the account
 * file. Tests fill a store by hand, call one or more edits, and compare the text from names() with
 * the expected order, kinds and current account. stored_names() loads the file again through the
 * same protection, so a test can tell a change that was saved from one that is only in memory.
 * Filling the store directly writes nothing; the file appears with the first edit that saves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "accounts/fake_protection.h"
#include "accounts/store.h"
#include "support/temp_dir.h"

namespace tesk::accounts {
namespace {

namespace fs = std::filesystem;

// Each account leaves a trailing space, so an empty store without a current account gives just
// "current=none".
std::string names(const AccountStore& store) {
  std::string out;
  for (const Account& a : store.accounts) out += a.name + (a.kind == AccountKind::Microsoft ? "(MS) " : " ");
  return out + "current=" + store.current.value_or("none");
}

// Tokens are derived from the uuid: "u1" gives "rt-u1" and "at-u1", so a token in a failure shows
// which account it came from.
Account microsoft(std::string name, std::string uuid) {
  return {std::move(name), uuid, "rt-" + uuid, "at-" + uuid, AccountKind::Microsoft, AccountState::SignedOut};
}

Account offline(std::string name) {
  return {std::move(name), "0", "0", "0", AccountKind::Offline, AccountState::SignedOut};
}

class AccountEditTest : public ::testing::Test {
 protected:
  // What the file holds now, as the next start would see it.
  std::string stored_names() { return names(load_accounts(protection)); }

  // root comes before data_root because the variable's value is taken from its path; members are
  // destroyed in reverse, so the folder goes last.
  test::TempDir root;
  test::ScopedEnv data_root{"TESK_DATA_ROOT", root.path().c_str()};
  std::shared_ptr<test::FakeProtection> protection = std::make_shared<test::FakeProtection>();
  AccountStore store{.protection = protection};
};

TEST_F(AccountEditTest, UpsertReplacesTheSamePlayerByNameOrProfile) {
  store.accounts = {microsoft("Alex", "0123456789ABCDEF0123456789abcdef"), offline("bob"), offline("Carol"),
                    microsoft("Dave", "ffff")};
  store.current = "Carol";

  // Same profile under a new name, its uuid written with dashes and in other case.
  Account renamed = microsoft("Alexander", "01234567-89ab-cdef-0123-456789ABCDEF");
  renamed.kind = AccountKind::Offline;  // whatever the caller passed, it is stored as Microsoft and online
  ASSERT_TRUE(upsert_account(store, renamed).has_value());
  // Alex is taken out by uuid, and the new entry goes to the end and becomes current instead of
  // Carol.
  EXPECT_EQ(names(store), "bob Carol Dave(MS) Alexander(MS) current=Alexander");
  EXPECT_EQ(store.accounts.back().state, AccountState::Online);
  // Dashes and case are ignored only for the comparison; the uuid is kept as the caller wrote it.
  EXPECT_EQ(store.accounts.back().uuid, "01234567-89ab-cdef-0123-456789ABCDEF");

  // A Microsoft account named like an offline one (ignoring case) replaces it;
  // an offline entry is never matched by uuid.
  store.accounts.push_back({"Eve", "abcd", "0", "0", AccountKind::Offline, AccountState::SignedOut});
  ASSERT_TRUE(upsert_account(store, microsoft("BOB", "abcd")).has_value());
  EXPECT_EQ(names(store), "Carol Dave(MS) Alexander(MS) Eve BOB(MS) current=BOB");

  // Signing in again under the same name in other case replaces it too.
  ASSERT_TRUE(upsert_account(store, microsoft("carol", "c1")).has_value());
  EXPECT_EQ(names(store), "Dave(MS) Alexander(MS) Eve BOB(MS) carol(MS) current=carol");
  EXPECT_EQ(stored_names(), "Dave(MS) Alexander(MS) Eve BOB(MS) carol(MS) current=carol");
}

TEST_F(AccountEditTest, RemoveMovesCurrentToTheFirstRemaining) {
  store.accounts = {offline("Alex"), offline("Bob"), offline("Carol")};
  store.current = "Bob";

  // A name that matches nothing still succeeds and leaves the store as it was.
  ASSERT_TRUE(remove_stored_account(store, "alex").has_value());  // exact names only
  EXPECT_EQ(names(store), "Alex Bob Carol current=Bob");
  ASSERT_TRUE(remove_stored_account(store, "Carol").has_value());
  EXPECT_EQ(names(store), "Alex Bob current=Bob");
  ASSERT_TRUE(remove_stored_account(store, "Bob").has_value());
  EXPECT_EQ(names(store), "Alex current=Alex");
  ASSERT_TRUE(remove_stored_account(store, "Alex").has_value());
  EXPECT_EQ(names(store), "current=none");
  EXPECT_EQ(stored_names(), "current=none");
}

TEST_F(AccountEditTest, SelectNeedsAnExactName) {
  store.accounts = {offline("Alex"), offline("Bob")};
  store.current = "Alex";
  EXPECT_EQ(select_stored_account(store, "bob").error(), core::error_key("account.notFound"));
  EXPECT_EQ(names(store), "Alex Bob current=Alex");
  // A refused selection returns before any save: the accounts were set in memory, so no file
  // exists yet.
  EXPECT_FALSE(fs::exists(account_file_path()));
  ASSERT_TRUE(select_stored_account(store, "Bob").has_value());
  EXPECT_EQ(stored_names(), "Alex Bob current=Bob");
}

TEST_F(AccountEditTest, OfflineNamesFollowTheRule) {
  // The cases fit a rule of 3 to 16 ASCII letters, digits or underscores. The length 4 keeps the
  // zero byte in the last case; without it the string would end at "ab" and fail for being too
  // short.
  const std::pair<std::string, bool> cases[] = {
      {"abc", true},
      {"Steve_1", true},
      {"0123456789abcdef", true},
      {"ab", false},
      {"0123456789abcdefg", false},
      {"", false},
      {"a-b", false},
      {"a b c", false},
      {"St\xc3\xa9ve", false},
      {"abc\n", false},
      {std::string("ab\0c", 4), false},
  };
  for (const auto& [name, valid] : cases) {
    SCOPED_TRACE(name);
    AccountStore fresh{.protection = protection};
    const auto added = add_offline_entry(fresh, name);
    EXPECT_EQ(added.has_value(), valid);
    if (!valid) {
      EXPECT_EQ(added.error(), core::error_key("login.invalidName"));
      EXPECT_TRUE(fresh.accounts.empty());
    }
  }
}

TEST_F(AccountEditTest, AddingAnExistingNameOnlySelectsIt) {
  store.accounts = {microsoft("Steve", "u1"), offline("Alex")};
  store.current = "Alex";
  // The exact match counts across kinds, so no offline Steve is added beside the Microsoft one;
  // "steve" below differs in case and becomes a new entry.
  ASSERT_TRUE(add_offline_entry(store, "Steve").has_value());
  EXPECT_EQ(names(store), "Steve(MS) Alex current=Steve");
  ASSERT_TRUE(add_offline_entry(store, "steve").has_value());
  EXPECT_EQ(names(store), "Steve(MS) Alex steve current=steve");
  EXPECT_EQ(store.accounts.back(), offline("steve"));
  EXPECT_EQ(stored_names(), "Steve(MS) Alex steve current=steve");
}

TEST_F(AccountEditTest, AFailedSaveKeepsTheChangeInMemory) {
  // A folder where the file goes makes every save fail.
  fs::create_directories(account_file_path() / "in-the-way");
  const auto added = add_offline_entry(store, "Steve");
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().code, "account.storageFailure");
  EXPECT_EQ(names(store), "Steve current=Steve");
  EXPECT_TRUE(store.storageFailure);
}

TEST_F(AccountEditTest, LookupsCopyWhatTheyFind) {
  store.accounts = {microsoft("Alex", "u1"), offline("Bob"), offline("Bob")};
  EXPECT_EQ(find_account(store, std::nullopt), std::nullopt);
  EXPECT_EQ(find_account(store, "alex"), std::nullopt);
  EXPECT_EQ(find_account(store, "Alex"), (AccountIdentity{"Alex", "u1"}));

  EXPECT_EQ(current_account(store), nullptr);
  store.current = "Nobody";
  EXPECT_EQ(current_account(store), nullptr);
  EXPECT_EQ(clone_account(current_account(store)), std::nullopt);
  store.current = "Bob";
  // With two accounts of one name the first wins. The pointer leads into store.accounts, so adding
  // or removing entries can invalidate it.
  EXPECT_EQ(current_account(store), &store.accounts[1]);

  store.current = "Alex";
  const auto copy = clone_account(current_account(store));
  current_account(store)->state = AccountState::Verifying;
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->state, AccountState::SignedOut);
  EXPECT_EQ(copy->refreshToken, "rt-u1");
}

}  // namespace
}  // namespace tesk::accounts
