#pragma once
// Sealing of small secrets (the account tokens) for the current user: the sealed
// bytes are useless without this user's key.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tesk::platform {

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  // The error text never quotes the data or the key.
  [[nodiscard]] virtual std::expected<std::string, std::string> seal(std::string_view plain) = 0;
  [[nodiscard]] virtual std::expected<std::string, std::string> unseal(std::string_view sealed) = 0;
};

// Where the user's sealing key is kept.
struct UserKeyPlaces {
  // Names the key in the desktop's Secret Service, so each data folder has its own.
  std::string data_folder;
  // Holds the key when no Secret Service answers; readable by the user alone.
  std::filesystem::path key_file;
};

// AES-256-GCM under a random per-user key. The key is looked up on first use:
// the Secret Service's key for the folder, else an existing key file; a new key
// goes to the Secret Service when it answers, else to the key file (said once
// on standard error). Safe to call from several threads.
[[nodiscard]] std::shared_ptr<DataProtection> make_user_data_protection(UserKeyPlaces places);

}  // namespace tesk::platform
