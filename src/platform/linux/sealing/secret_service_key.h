#pragma once
// The sealing key in the desktop's Secret Service (gnome-keyring, KWallet...),
// one item per data folder.

#include <expected>
#include <optional>
#include <string>

#include "platform/linux/sealing/sealing_key.h"

namespace tesk::platform::sealing {

// The stored key; nothing when the service answered but holds none. The error
// says why no service answered (no session bus, no service, locked...).
[[nodiscard]] std::expected<std::optional<SealingKey>, std::string> lookup_secret_service_key(
    const std::string& data_folder);

[[nodiscard]] std::expected<void, std::string> store_secret_service_key(const std::string& data_folder,
                                                                        const SealingKey& key);

}  // namespace tesk::platform::sealing
