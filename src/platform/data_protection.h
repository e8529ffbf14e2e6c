#pragma once
// Sealing of small secrets (the account tokens) for the current user: the sealed
// bytes are useless without this user's key.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tesk::platform {

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  // The error text never quotes the data or the key.
  [[nodiscard]] virtual std::expected<std::string, std::string> seal(std::string_view plain) = 0;
  [[nodiscard]] virtual std::expected<std::string, std::string> unseal(std::string_view sealed) = 0;
  // Settles the key: the one that opens `stored` (sealed bytes read back from
  // disk) or, when there are none, a key kept where it is found again. It may
  // wait on the desktop's keyring, so it never runs on the start path nor under
  // a lock; until it has succeeded, seal and unseal fail at once.
  [[nodiscard]] virtual std::expected<void, std::string> settle_key(std::span<const std::string> stored) {
    (void)stored;
    return {};
  }
};

// Where the user's sealing key is kept.
struct UserKeyPlaces {
  // Names the key in the desktop's Secret Service, so each data folder has its own.
  std::string data_folder;
  // Holds the key when no Secret Service keeps it; readable by the user alone.
  std::filesystem::path key_file;
  // How long settling may wait on the Secret Service (an unlock prompt included)
  // before it goes on without it.
  std::chrono::milliseconds keyring_wait{60000};
};

// AES-256-GCM under a random per-user key. Settling tries the key file and
// every key the Secret Service keeps for the folder, and takes the one that
// opens the stored seals; with none stored, an existing key, else a new one
// that goes to the Secret Service's default collection when that exists and is
// unlocked (never raising a prompt to make or unlock one), else to the key file
// (said once on standard error), and is read back from there before it seals
// anything. Settling holds a lock beside the key file, so two processes on one
// data folder settle on one key. Safe to call from several threads.
[[nodiscard]] std::shared_ptr<DataProtection> make_user_data_protection(UserKeyPlaces places);

}  // namespace tesk::platform
