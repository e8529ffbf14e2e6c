// The user's token sealing: the key is settled once, by whoever may wait, and
// kept for the life of the object.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/data_protection.h"
#include "platform/file_lock.h"
#include "platform/linux/sealing/aes_gcm.h"
#include "platform/linux/sealing/key_file.h"
#include "platform/linux/sealing/secret_service_key.h"

namespace tesk::platform {
namespace {

using namespace std::chrono_literals;
using sealing::SealingKey;
using Clock = std::chrono::steady_clock;

bool same_key(const SealingKey& a, const SealingKey& b) {
  return std::memcmp(a.data(), b.data(), sealing::kKeySize) == 0;
}

// The key opens what was stored with it; with nothing stored, any key does.
bool opens(const SealingKey& key, std::span<const std::string> stored) {
  if (stored.empty()) return true;
  return std::ranges::any_of(
      stored, [&](const std::string& sealed) { return sealing::unseal_with_key(key, sealed).has_value(); });
}

// Held while a process looks for or makes the key, so two starts on one data
// folder never make two keys. The lock file sits beside the key file.
std::optional<FileLock> hold_key_lock(const std::filesystem::path& key_file, Clock::time_point deadline) {
  std::error_code ignored;
  std::filesystem::create_directories(key_file.parent_path(), ignored);
  std::filesystem::path lock_path = key_file;
  lock_path += ".lock";
  for (;;) {
    auto lock = try_lock_file(lock_path);
    if (lock) return std::move(*lock);
    // A folder we cannot write has no key file to guard either.
    if (!lock.error().held_elsewhere || Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

class UserDataProtection final : public DataProtection {
 public:
  explicit UserDataProtection(UserKeyPlaces places) : places_(std::move(places)) {}

  std::expected<std::string, std::string> seal(std::string_view plain) override {
    auto key = settled_key();
    if (!key) return std::unexpected(std::move(key.error()));
    return sealing::seal_with_key(*key, plain);
  }

  std::expected<std::string, std::string> unseal(std::string_view sealed) override {
    auto key = settled_key();
    if (!key) return std::unexpected(std::move(key.error()));
    return sealing::unseal_with_key(*key, sealed);
  }

  std::expected<void, std::string> settle_key(std::span<const std::string> stored) override {
    const std::scoped_lock settling(settle_mutex_);
    if (settled_key()) return {};
    auto found = find_or_make_key(stored);
    // A failure is not kept: the keyring may answer on the next attempt.
    if (!found) return std::unexpected(std::move(found.error()));
    const std::scoped_lock lock(mutex_);
    key_ = std::move(*found);
    return {};
  }

 private:
  std::expected<SealingKey, std::string> settled_key() {
    const std::scoped_lock lock(mutex_);
    if (!key_) return std::unexpected("the sealing key is not settled");
    return *key_;
  }

  // The key file first (it answers at once and never prompts), then every key
  // the keyring keeps: the first that opens the stored seals wins. A new key is
  // made only when nothing is stored and no key exists.
  std::expected<SealingKey, std::string> find_or_make_key(std::span<const std::string> stored) {
    const auto deadline = Clock::now() + places_.keyring_wait;
    const auto lock = hold_key_lock(places_.key_file, deadline);

    auto in_file = sealing::read_key_file(places_.key_file);
    if (!stored.empty() && in_file && *in_file && opens(**in_file, stored)) return **in_file;

    std::string keyring_status;
    auto keyring = sealing::Keyring::open(deadline);
    std::expected<std::vector<SealingKey>, std::string> in_keyring = std::unexpected(std::string());
    if (keyring) {
      in_keyring = (*keyring)->keys(places_.data_folder);
      if (!in_keyring) keyring_status = "the Secret Service did not answer: " + in_keyring.error();
    } else {
      keyring_status = "no Secret Service answered: " + keyring.error();
    }
    if (in_keyring) {
      for (const SealingKey& key : *in_keyring)
        if (opens(key, stored)) return key;
    }
    if (!stored.empty()) {
      return std::unexpected("no key found opens the stored tokens" +
                             (keyring_status.empty() ? std::string() : " (" + keyring_status + ")"));
    }
    if (!in_file) return std::unexpected(std::move(in_file.error()));  // never replaced: it may be the key
    if (*in_file) {
      tell_key_file_in_use(keyring_status.empty() ? std::string("a key file exists already") : keyring_status);
      return **in_file;
    }
    return make_key(in_keyring ? keyring->get() : nullptr, keyring_status);
  }

  // A new key seals a probe, goes to the keyring (or the key file), and is used
  // only once the key read back from there opens the probe.
  std::expected<SealingKey, std::string> make_key(sealing::Keyring* keyring, std::string why_file) {
    auto fresh = sealing::random_sealing_key();
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    auto probe = sealing::seal_with_key(*fresh, "probe");
    if (!probe) return std::unexpected(std::move(probe.error()));
    const std::span<const std::string> proof(&*probe, 1);

    if (keyring != nullptr) {
      if (auto added = keyring->add_key(places_.data_folder, *fresh); !added) {
        why_file = "the Secret Service did not keep the key: " + added.error();
      } else if (auto read_back = keyring->keys(places_.data_folder); !read_back) {
        why_file = "the Secret Service did not give the key back: " + read_back.error();
      } else {
        for (const SealingKey& key : *read_back)
          if (opens(key, proof)) return key;
        why_file = "the Secret Service did not give the key back";
      }
    }
    auto created = sealing::create_key_file(places_.key_file, *fresh);
    if (!created) return std::unexpected(std::move(created.error()));
    auto read_back = sealing::read_key_file(places_.key_file);
    if (!read_back) return std::unexpected(std::move(read_back.error()));
    if (!*read_back || !same_key(**read_back, *created)) return std::unexpected("the key file keeps changing");
    tell_key_file_in_use(why_file);
    return **read_back;
  }

  void tell_key_file_in_use(const std::string& why) const {
    std::fprintf(stderr, "tesk: account tokens are sealed with the key in %s, readable by this user alone (%s)\n",
                 places_.key_file.c_str(), why.c_str());
  }

  const UserKeyPlaces places_;
  std::mutex settle_mutex_;  // one settling at a time; seal and unseal never wait on it
  std::mutex mutex_;
  std::optional<SealingKey> key_;
};

}  // namespace

std::shared_ptr<DataProtection> make_user_data_protection(UserKeyPlaces places) {
  return std::make_shared<UserDataProtection>(std::move(places));
}

}  // namespace tesk::platform
