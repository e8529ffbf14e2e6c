#pragma once
// The sealing key in the desktop's Secret Service (gnome-keyring, KWallet...),
// items named by data folder. Each item also carries an id of its own, so a
// store never replaces another key: a store whose prompt was given up on and
// that completes later only adds an item.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/sealing/sealing_key.h"

namespace tesk::platform::sealing {

// One conversation with the Secret Service on the calling thread (its own main
// context); every step is given up at the deadline. Use it on one thread only.
class Keyring {
 public:
  // Fails when no Secret Service answers by the deadline (no session bus, no
  // service, a service that refuses or never answers).
  [[nodiscard]] static std::expected<std::unique_ptr<Keyring>, std::string> open(
      std::chrono::steady_clock::time_point deadline);
  Keyring(const Keyring&) = delete;
  Keyring& operator=(const Keyring&) = delete;
  ~Keyring();

  // Every key kept for the folder, oldest store first; a locked item is asked
  // to be unlocked (the desktop may prompt), and one that stays locked is left out.
  [[nodiscard]] std::expected<std::vector<SealingKey>, std::string> keys(const std::string& data_folder);

  // Adds the key to the default collection, only when one exists and is unlocked.
  [[nodiscard]] std::expected<void, std::string> add_key(const std::string& data_folder, const SealingKey& key);

 private:
  struct State;
  explicit Keyring(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tesk::platform::sealing
