// The user's token sealing on this system: the key file where no Secret
// Service answers, and the Secret Service itself on a private session bus.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "accounts/private_bus.h"
#include "accounts/store.h"
#include "core/text.h"
#include "platform/data_protection.h"
#include "support/temp_dir.h"

namespace tesk::accounts {
namespace {

namespace fs = std::filesystem;
using platform::make_user_data_protection;
using platform::UserKeyPlaces;

// Six bits per character are shifted in, and a byte is taken out as soon as eight are waiting. For
// "TW" the values 19 and 22 give 1238 in 12 bits; shifting right by 4 leaves 77, the letter M,
// with 4 bits kept for the next byte. Input must come from the standard alphabet, since other
// characters are not rejected.
std::string decode_base64(std::string_view text) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<unsigned>(kAlphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      // Bits already used stay above the waiting ones, so the mask is what cuts the result down to
      // one byte.
      bytes.push_back(static_cast<char>(bits >> count & 0xffU));
    }
  }
  return bytes;
}

// A protection whose key is settled against what was stored (nothing: any key).
std::shared_ptr<platform::DataProtection> settled(const UserKeyPlaces& places, std::vector<std::string> stored = {}) {
  // Making the protection is not enough: settle_key has to run before the first seal or unseal. It
  // receives the seals already stored, and it fails when the key it finds cannot open them.
  auto protection = make_user_data_protection(places);
  const auto outcome = protection->settle_key(stored);
  EXPECT_TRUE(outcome.has_value()) << outcome.error();
  return protection;
}

// Calling places() again with the same root is how these tests play a later run of the program: a
// new protection object, but the same key file.
class KeyFileSealingTest : public ::testing::Test {
 protected:
  UserKeyPlaces places() const { return {root.path().string(), root / "config/token.key"}; }

  // Declared before no_bus, whose initialiser builds its address from this path.
  test::TempDir root;
  // A bus address that leads nowhere: no Secret Service answers.
  test::ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-bus").string()).c_str()};
};

// Standard error is captured around each step that settles a key, both to check the notice about
// the key file and to keep it out of the test output.
TEST_F(KeyFileSealingTest, KeyFileIsMadeOnceAndServesTheNextRun) {
  ::testing::internal::CaptureStderr();
  const auto first = settled(places());
  const auto sealed = first->seal("my-token");
  const auto sealed_again = first->seal("my-token");
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(sealed.has_value()) << sealed.error();
  ASSERT_TRUE(sealed_again.has_value());
  EXPECT_NE(*sealed, *sealed_again);  // a fresh nonce each time
  EXPECT_EQ(sealed->find("my-token"), std::string::npos);

  // Said once, naming the file, never quoting the token.
  EXPECT_NE(told.find("token.key"), std::string::npos) << told;
  // The first and the last occurrence being the same place means the name was printed exactly
  // once, although two seals were made.
  EXPECT_EQ(told.find("token.key"), told.rfind("token.key")) << told;
  EXPECT_EQ(told.find("my-token"), std::string::npos);

  struct stat info {};
  // lstat does not follow a link, so the check below proves that the key file itself is a regular
  // file. It must be readable and writable by its owner alone and hold exactly 32 bytes.
  ASSERT_EQ(::lstat((root / "config/token.key").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_EQ(info.st_size, 32);

  // The next run reads the same key.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(settled(places(), {*sealed})->unseal(*sealed), "my-token");
  (void)::testing::internal::GetCapturedStderr();

  // Another key file is another user's key: nothing there opens the seal.
  const auto other = make_user_data_protection({root.path().string(), root / "other/token.key"});
  ::testing::internal::CaptureStderr();
  // The data folder is the same and only the key file differs. Settling fails because the stored
  // seal does not open with that key, and unsealing afterwards is refused too.
  EXPECT_FALSE(other->settle_key(std::vector{*sealed}).has_value());
  EXPECT_FALSE(other->unseal(*sealed).has_value());
  (void)::testing::internal::GetCapturedStderr();
}

TEST_F(KeyFileSealingTest, AlteredSealsAreRefused) {
  ::testing::internal::CaptureStderr();
  const auto protection = settled(places());
  const std::string sealed = protection->seal("my-token").value();
  (void)::testing::internal::GetCapturedStderr();
  // A seal is one version byte, a 12-byte nonce, the cipher text, as long as the 8-byte token, and
  // a 16-byte tag: 37 bytes in all. The offsets below rely on this: 5 lies in the nonce (1 to 12),
  // 14 in the cipher text (13 to 20) and the last byte in the tag.
  ASSERT_EQ(sealed.size(), 1 + 12 + 8 + 16U);

  const auto flipped = [&](std::size_t at) {
    std::string copy = sealed;
    // Flipping a single bit is the smallest possible change, and it must be noticed in every
    // section of the seal.
    copy[at] = static_cast<char>(copy[at] ^ 0x01);
    return copy;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"version", flipped(0)},
      {"nonce", flipped(5)},
      {"cipher text", flipped(14)},
      {"tag", flipped(sealed.size() - 1)},
      {"cut short", sealed.substr(0, sealed.size() - 1)},
      {"tag only", sealed.substr(0, 1 + 12 + 16)},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const auto unsealed = protection->unseal(bytes);
    ASSERT_FALSE(unsealed.has_value());
    // The error text may end up in a log, so it must not carry the token either.
    EXPECT_EQ(unsealed.error().find("my-token"), std::string::npos);
  }
  // The unaltered seal still opens, so the refusals came from the changes and left the key usable.
  EXPECT_EQ(protection->unseal(sealed), "my-token");
}

TEST_F(KeyFileSealingTest, KeyFileIsNeverWrittenThroughALink) {
  fs::create_directories(root / "config");
  // The link's target does not exist. A write that followed the link would create it, and the last
  // check looks for exactly that.
  fs::create_symlink(root / "elsewhere", root / "config/token.key");
  const auto protection = make_user_data_protection(places());
  EXPECT_FALSE(protection->settle_key({}).has_value());
  // Without a settled key, sealing has to fail as well instead of going on with some other key.
  EXPECT_FALSE(protection->seal("my-token").has_value());
  EXPECT_FALSE(fs::exists(root / "elsewhere"));
}

TEST_F(KeyFileSealingTest, LooseKeyFileIsTightenedAndKept) {
  ::testing::internal::CaptureStderr();
  const std::string sealed = settled(places())->seal("my-token").value();
  // This turns mode 0600 into 0644. The next settle must restore 0600 and keep the key, or the
  // seal made before would no longer open.
  fs::permissions(root / "config/token.key", fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  EXPECT_EQ(settled(places(), {sealed})->unseal(sealed), "my-token");
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(fs::status(root / "config/token.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(KeyFileSealingTest, AccountFileHoldsNoClearTokenAndATamperedOneFailsTheLoad) {
  // Must be set before the first load, because both the account file and the key file are found
  // below this root.
  const test::ScopedEnv data_root("TESK_DATA_ROOT", root.path().c_str());
  ::testing::internal::CaptureStderr();
  AccountStore store = load_accounts();
  ASSERT_TRUE(upsert_account(store, {"Alex", "u1", "refresh-secret", "access-secret", AccountKind::Microsoft,
                                     AccountState::Online})
                  .has_value());
  const std::string file = test::read_file(account_file_path());
  // Both tokens contain the word "secret", so one search covers the two of them.
  EXPECT_EQ(file.find("secret"), std::string::npos) << file;
  EXPECT_TRUE(fs::exists(root / "config/token.key"));

  const AccountStore reloaded = load_accounts();
  ASSERT_EQ(reloaded.accounts.size(), 1U);
  EXPECT_EQ(reloaded.accounts[0].refreshToken, "refresh-secret");
  EXPECT_EQ(reloaded.accounts[0].accessToken, "access-secret");

  // Flip one bit of the sealed access token's cipher text, keeping valid base64.
  const std::string marker = R"("Access Token":"dpapi:v1:)";
  const std::size_t start = file.find(marker) + marker.size();
  const std::size_t end = file.find('"', start);
  std::string sealed = decode_base64(std::string_view(file).substr(start, end - start));
  // Index 15 is the third byte of the cipher text, after the version byte and the nonce. The
  // changed bytes are encoded again below, so the file still parses and only the seal can give the
  // damage away.
  sealed[1 + 12 + 2] = static_cast<char>(sealed[1 + 12 + 2] ^ 0x04);
  test::write_file(account_file_path(), file.substr(0, start) + core::base64_encode(sealed) + file.substr(end));

  const AccountStore damaged = load_accounts();
  (void)::testing::internal::GetCapturedStderr();
  // One bad token fails the whole load: no account is returned, and both flags report it.
  EXPECT_TRUE(damaged.accounts.empty());
  EXPECT_TRUE(damaged.loadFailed);
  EXPECT_TRUE(damaged.storageFailure);
}

// Runs in the child, where a keyring answers on the private bus. The key file's absence after a
// successful seal is the proof that the key went into the keyring.
void check_key_stays_in_the_keyring(const fs::path& root) {
  const UserKeyPlaces places{(root / "data").string(), root / "data/config/token.key"};
  const auto sealed = settled(places)->seal("my-token");
  ASSERT_TRUE(sealed.has_value()) << sealed.error();
  EXPECT_FALSE(fs::exists(places.key_file)) << "the key went to a file although the keyring answered";
  // A later run finds the same key in the keyring.
  EXPECT_EQ(settled(places, {*sealed})->unseal(*sealed), "my-token");
  // Another data folder has a key of its own.
  const UserKeyPlaces other{(root / "other").string(), root / "other/config/token.key"};
  const auto other_protection = make_user_data_protection(other);
  // The keyring is the same but the data folder is not, so this protection cannot open the first
  // folder's seal. Failing must not make it fall back to a key file.
  EXPECT_FALSE(other_protection->settle_key(std::vector{*sealed}).has_value());
  EXPECT_FALSE(other_protection->unseal(*sealed).has_value());
  EXPECT_FALSE(fs::exists(other.key_file));
}

// The test runs twice. The outer pass starts this binary again on a private bus, filtered to this
// same test, and the inner pass does the real checks.
TEST(SecretServiceSealingTest, KeyIsKeptInTheKeyringAcrossRuns) {
  // This branch has to come first: a child that went past it would start another child of its own.
  if (const char* inner = std::getenv(test::kInnerRun)) {
    check_key_stays_in_the_keyring(inner);
    return;
  }
  if (!test::have_tool("dbus-run-session") || !test::have_tool("gnome-keyring-daemon"))
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing (Debian dbus-daemon, gnome-keyring)";
  test::TempDir home;
  // The keyring unlocks (creating its login collection) with the password on
  // its standard input; the child then talks to it over the private bus.
  const std::string output = test::run_on_private_bus(
      home.path(), "printf test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null", "only");
  // The output holds both the standard output and the standard error of the child, so neither may
  // quote the token.
  EXPECT_EQ(output.find("my-token"), std::string::npos);
}

}  // namespace
}  // namespace tesk::accounts
