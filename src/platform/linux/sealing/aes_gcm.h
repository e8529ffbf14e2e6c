#pragma once
// The sealed form: version byte | 12-byte nonce | ciphertext | 16-byte tag,
// the version byte also bound in as associated data.

#include <expected>
#include <string>
#include <string_view>

#include "platform/linux/sealing/sealing_key.h"

namespace tesk::platform::sealing {

[[nodiscard]] std::expected<std::string, std::string> seal_with_key(const SealingKey& key, std::string_view plain);
[[nodiscard]] std::expected<std::string, std::string> unseal_with_key(const SealingKey& key, std::string_view sealed);

}  // namespace tesk::platform::sealing
