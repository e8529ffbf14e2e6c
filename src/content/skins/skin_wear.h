#pragma once
// Wearing a library skin on the current account: uploaded to the profile
// service for a Microsoft account (one renewal when the token was refused),
// stored as the skin of an offline account. The account's cached skin and head
// follow, and "accounts-changed" is sent before the answer.

#include <string_view>

#include "content/skins/skin_commands.h"
#include "content/skins/skin_library.h"
#include "core/errors.h"

namespace tesk::core {
struct Core;
class AppHandle;
}  // namespace tesk::core

namespace tesk::content::skins {

[[nodiscard]] core::Result<SkinLibrary> wear_skin(core::AppHandle& app, core::Core& core, const SkinServices& services,
                                                  std::string_view id);

}  // namespace tesk::content::skins
