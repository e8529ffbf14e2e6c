#pragma once
// The 32-byte key that seals the tokens; wiped from memory when dropped.

#include <array>
#include <cstddef>
#include <expected>
#include <string>

namespace tesk::platform::sealing {

inline constexpr std::size_t kKeySize = 32;

class SealingKey {
 public:
  SealingKey() = default;
  SealingKey(const SealingKey&) = default;
  SealingKey& operator=(const SealingKey&) = default;
  ~SealingKey();

  [[nodiscard]] unsigned char* data() { return bytes_.data(); }
  [[nodiscard]] const unsigned char* data() const { return bytes_.data(); }

 private:
  std::array<unsigned char, kKeySize> bytes_{};
};

// A fresh key from the system's secure random source.
[[nodiscard]] std::expected<SealingKey, std::string> random_sealing_key();

// The key as 64 lower-case hex digits and back (the Secret Service keeps text).
[[nodiscard]] std::string key_to_hex(const SealingKey& key);
[[nodiscard]] std::expected<SealingKey, std::string> key_from_hex(const char* hex);

}  // namespace tesk::platform::sealing
