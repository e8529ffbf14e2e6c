// "Account.json" as the accounts store reads it at start-up, with tokens
// sealed under a fixed key so that sealed ones reach the real unsealing.

#include "accounts/store.h"
#include "fuzz_support.h"
#include "platform/linux/sealing/aes_gcm.h"
#include "platform/linux/sealing/sealing_key.h"

using namespace tesk;

namespace {

class FixedKeyProtection final : public platform::DataProtection {
 public:
  std::expected<std::string, std::string> seal(std::string_view plain) override {
    return platform::sealing::seal_with_key(key_, plain);
  }
  std::expected<std::string, std::string> unseal(std::string_view sealed) override {
    return platform::sealing::unseal_with_key(key_, sealed);
  }

 private:
  platform::sealing::SealingKey key_{};  // all zero: the seeds are sealed with it
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FixedKeyProtection protection;
  const auto accounts = accounts::read_account_file(fuzz::text_of(data, size), protection);
  if (!accounts) return 0;
  for (const auto& account : *accounts) {
    fuzz::expect(account.state == accounts::AccountState::SignedOut, "a stored account starts signed out");
    fuzz::expect(!account.accessToken.starts_with(accounts::kSealedTokenPrefix) &&
                     !account.refreshToken.starts_with(accounts::kSealedTokenPrefix),
                 "tokens come back unsealed");
  }
  return 0;
}
