#include "accounts/token_seal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "accounts/fake_protection.h"

namespace tesk::accounts {
namespace {

TEST(TokenSealTest, StoredFormsAreReadByTheirPrefix) {
  struct Case {
    std::string stored;
    std::optional<std::string> token;  // nothing: "account.storageFailure"
  };
  const Case cases[] = {
      {"", "0"},
      {"0", "0"},
      {"dpapi:v1:c2VhbGVkOnJ0", "rt"},
      {"dpapi:v1:", std::nullopt},  // nothing sealed is not a seal
      {"dpapi:v1", std::nullopt},   // too short for v1, still a "dpapi:" form
      {"dpapi:", std::nullopt},
      {"dpapi:v2:c2VhbGVkOnJ0", std::nullopt},
      {"secret-service:", std::nullopt},
      {"secret-service:item", std::nullopt},
      // Shorter than the prefixes, or other text: an older token in the clear.
      {"dpapi", "dpapi"},
      {"secret-service", "secret-service"},
      {"DPAPI:v1:abc", "DPAPI:v1:abc"},
      {"eyJhbGciOi.clear.token", "eyJhbGciOi.clear.token"},
  };
  test::FakeProtection protection;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const auto token = unprotect_token(protection, c.stored);
    if (c.token) {
      EXPECT_EQ(token, *c.token);
    } else {
      EXPECT_EQ(token.error(), core::error_key("account.storageFailure"));
    }
  }
}

TEST(TokenSealTest, ProtectSealsEverythingButNoToken) {
  test::FakeProtection protection;
  EXPECT_EQ(protect_token(protection, ""), "0");
  EXPECT_EQ(protect_token(protection, "0"), "0");
  EXPECT_EQ(protection.seals, 0);
  EXPECT_EQ(protect_token(protection, "at"), "dpapi:v1:c2VhbGVkOmF0");
  // A token that happens to look sealed is sealed like any other.
  EXPECT_EQ(unprotect_token(protection, protect_token(protection, "dpapi:v1:x").value()), "dpapi:v1:x");
  protection.fail_seal = true;
  EXPECT_EQ(protect_token(protection, "at").error(), core::error_key("account.storageFailure"));
}

}  // namespace
}  // namespace tesk::accounts
