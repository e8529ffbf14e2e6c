// The user's token sealing: the key is found once, on first use, and kept for
// the life of the object.

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/data_protection.h"
#include "platform/linux/sealing/aes_gcm.h"
#include "platform/linux/sealing/key_file.h"
#include "platform/linux/sealing/secret_service_key.h"

namespace tesk::platform {
namespace {

using sealing::SealingKey;

class UserDataProtection final : public DataProtection {
 public:
  explicit UserDataProtection(UserKeyPlaces places) : places_(std::move(places)) {}

  std::expected<std::string, std::string> seal(std::string_view plain) override {
    auto key = user_key();
    if (!key) return std::unexpected(std::move(key.error()));
    return sealing::seal_with_key(*key, plain);
  }

  std::expected<std::string, std::string> unseal(std::string_view sealed) override {
    auto key = user_key();
    if (!key) return std::unexpected(std::move(key.error()));
    return sealing::unseal_with_key(*key, sealed);
  }

 private:
  std::expected<SealingKey, std::string> user_key() {
    const std::scoped_lock lock(mutex_);
    if (!key_) {
      auto found = find_or_make_key();
      // A failure is not kept: the keyring may answer on the next attempt.
      if (!found) return std::unexpected(std::move(found.error()));
      key_ = std::move(*found);
    }
    return *key_;
  }

  // The keyring's key wins; an existing key file comes next, so tokens sealed
  // while no keyring answered stay readable once one does. Only a new key
  // goes to the keyring.
  std::expected<SealingKey, std::string> find_or_make_key() {
    auto in_keyring = sealing::lookup_secret_service_key(places_.data_folder);
    if (in_keyring && *in_keyring) return **in_keyring;

    auto in_file = sealing::read_key_file(places_.key_file);
    if (!in_file) return std::unexpected(std::move(in_file.error()));
    if (*in_file) {
      tell_key_file_in_use(in_keyring ? std::string("a key file exists already") : in_keyring.error());
      return **in_file;
    }

    auto fresh = sealing::random_sealing_key();
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    std::string why_file;
    if (in_keyring) {
      auto stored = sealing::store_secret_service_key(places_.data_folder, *fresh);
      if (stored) return *fresh;
      why_file = "the Secret Service did not keep the key: " + stored.error();
    } else {
      why_file = "no Secret Service answered: " + in_keyring.error();
    }
    auto created = sealing::create_key_file(places_.key_file, *fresh);
    if (!created) return std::unexpected(std::move(created.error()));
    tell_key_file_in_use(why_file);
    return *created;
  }

  void tell_key_file_in_use(const std::string& why) const {
    std::fprintf(stderr, "tesk: account tokens are sealed with the key in %s, readable by this user alone (%s)\n",
                 places_.key_file.c_str(), why.c_str());
  }

  const UserKeyPlaces places_;
  std::mutex mutex_;
  std::optional<SealingKey> key_;
};

}  // namespace

std::shared_ptr<DataProtection> make_user_data_protection(UserKeyPlaces places) {
  return std::make_shared<UserDataProtection>(std::move(places));
}

}  // namespace tesk::platform
