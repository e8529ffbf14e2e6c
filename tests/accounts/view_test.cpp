/*
 * Checks the snapshot of the accounts that goes out as JSON: which picture each kind of account
 * gets, which names may lead to a file, and what stays out. accounts_view() builds the snapshot
 * from the store and the picture files in the cache folder, serialize_accounts_view() turns it
 * into text, and emit_accounts_changed() sends text of the same form as an event. The pictures
 * here are a few plain bytes, since they are encoded without being checked as PNG.
 */
#include "accounts/view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "accounts/fake_protection.h"
#include "accounts/skins.h"
#include "core/paths.h"
#include "support/recording_app.h"
#include "support/temp_dir.h"

namespace tesk::accounts {
namespace {

namespace fs = std::filesystem;

class AccountsViewTest : public ::testing::Test {
 protected:
  // Returns void because the ASSERT macros need it. Path functions answer with nothing for a name
  // they refuse, so the check comes before the dereference.
  static void put_picture(const std::optional<fs::path>& path, const std::string& bytes) {
    ASSERT_TRUE(path.has_value());
    test::write_file(*path, bytes);
  }

  test::TempDir root;
  test::ScopedEnv data_root{"TESK_DATA_ROOT", root.path().c_str()};
  AccountStore store{.protection = std::make_shared<test::FakeProtection>()};
};

TEST_F(AccountsViewTest, EmptyStore) {
  EXPECT_EQ(serialize_accounts_view(accounts_view(store)), R"({"current":null,"accounts":[],"storageFailure":false})");
  // loadFailed has no key of its own in the text; what the reader sees is storageFailure.
  store.loadFailed = true;
  store.storageFailure = true;
  EXPECT_EQ(serialize_accounts_view(accounts_view(store)), R"({"current":null,"accounts":[],"storageFailure":true})");
}

TEST_F(AccountsViewTest, PicturesAreReadAfreshByKind) {
  store.accounts = {
      {"Steve", "0", "0", "0", AccountKind::Offline, AccountState::SignedOut},
      {"Alex", "u", "secret-rt", "secret-at", AccountKind::Microsoft, AccountState::Verifying},
  };
  store.current = "Alex";
  EXPECT_EQ(
      serialize_accounts_view(accounts_view(store)),
      R"({"current":"Alex","accounts":[)"
      R"({"name":"Steve","type":"OFFLINE","state":"signedOut","skin":null,"head":null},)"
      R"({"name":"Alex","type":"MICROSOFT","state":"verifying","skin":null,"head":null}],"storageFailure":false})");

  put_picture(account_skin_path("Steve"), "S");
  put_picture(head_path("Steve"), "hd");
  put_picture(profile_skin_path("Alex"), "AB");
  // A view that looked in the wrong folder would pick this up instead of "AB", which encodes to
  // "QUI=".
  put_picture(account_skin_path("Alex"), "never shown for a Microsoft account");
  EXPECT_EQ(account_skin_path("Steve"), core::cache_dir() / "skin" / "Steve.png");
  EXPECT_EQ(profile_skin_path("Alex"), core::cache_dir() / "profile-skin" / "Alex.png");
  EXPECT_EQ(head_path("Alex"), core::cache_dir() / "head" / "Alex.png");

  const std::string text = serialize_accounts_view(accounts_view(store));
  EXPECT_EQ(text, R"({"current":"Alex","accounts":[)"
                  R"({"name":"Steve","type":"OFFLINE","state":"signedOut","skin":"data:image/png;base64,Uw==",)"
                  R"("head":"data:image/png;base64,aGQ="},)"
                  R"({"name":"Alex","type":"MICROSOFT","state":"verifying","skin":"data:image/png;base64,QUI=",)"
                  R"("head":null}],"storageFailure":false})");
  // Both tokens start with "secret", so one search covers them.
  EXPECT_EQ(text.find("secret"), std::string::npos);

  // A deleted picture disappears from the next view.
  fs::remove(*head_path("Steve"));
  EXPECT_EQ(accounts_view(store).accounts[0].head, std::nullopt);
  EXPECT_EQ(png_file_data_url(root.path() / "missing.png"), std::nullopt);
  EXPECT_EQ(png_file_data_url(root.path()), std::nullopt);  // a folder cannot be read
  // No picture is larger than a skin may be; the view reads no more.
  test::write_file(root.path() / "at.png", std::string(kMaxSkinBytes, 'p'));
  // One byte over gives no picture at all rather than a cut one.
  test::write_file(root.path() / "over.png", std::string(kMaxSkinBytes + 1, 'p'));
  EXPECT_TRUE(png_file_data_url(root.path() / "at.png"));
  EXPECT_EQ(png_file_data_url(root.path() / "over.png"), std::nullopt);
}

TEST_F(AccountsViewTest, CurrentOnlyWhenItNamesAnEntry) {
  store.accounts = {{"Steve", "0", "0", "0", AccountKind::Offline, AccountState::Online}};
  // Differs from the entry only in case, which is enough to leave current empty in the view.
  store.current = "steve";
  const AccountsView view = accounts_view(store);
  EXPECT_EQ(view.current, std::nullopt);
  ASSERT_EQ(view.accounts.size(), 1U);
  EXPECT_EQ(view.accounts[0].state, AccountState::Online);
}

TEST_F(AccountsViewTest, NamesThatAreNoPlainFileNameHaveNoPictures) {
  // The last name is built with its length, or it would end at the zero byte and be just "a".
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "../x", "a/b", "a\\b", "/abs", std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(account_skin_path(name), std::nullopt);
    EXPECT_EQ(profile_skin_path(name), std::nullopt);
    EXPECT_EQ(head_path(name), std::nullopt);
  }
  // Dots at the start of a longer name are fine; "." and ".." are refused as whole names.
  EXPECT_EQ(head_path("..x"), core::cache_dir() / "head" / "..x.png");

  // Where "skin/../x.png" and "head/../x.png" would lead: never read.
  test::write_file(core::cache_dir() / "x.png", "outside");
  // One account of each kind, because their skins come from different folders.
  store.accounts = {{"../x", "0", "0", "0", AccountKind::Offline, AccountState::SignedOut},
                    {"../x", "u", "0", "0", AccountKind::Microsoft, AccountState::SignedOut}};
  // The loop keeps the temporary view alive, as it binds to a member of it.
  for (const AccountView& account : accounts_view(store).accounts) {
    EXPECT_EQ(account.name, "../x");
    EXPECT_EQ(account.skin, std::nullopt);
    EXPECT_EQ(account.head, std::nullopt);
  }
}

TEST_F(AccountsViewTest, EventCarriesTheSnapshot) {
  core::Guarded<AccountStore> accounts(core::LockRank::Accounts, store);
  // The guard is free again before emit_accounts_changed() is called, which gets the guard and not
  // a held store.
  accounts.with([](AccountStore& held) {
    held.accounts = {{"Steve", "0", "0", "0", AccountKind::Offline, AccountState::SignedOut}};
    held.current = "Steve";
  });
  test::RecordingEventSink sink;
  emit_accounts_changed(sink, accounts);
  const auto events = sink.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].first, "accounts-changed");
  EXPECT_EQ(events[0].second, R"({"current":"Steve","accounts":[{"name":"Steve","type":"OFFLINE","state":"signedOut",)"
                              R"("skin":null,"head":null}],"storageFailure":false})");
}

}  // namespace
}  // namespace tesk::accounts
