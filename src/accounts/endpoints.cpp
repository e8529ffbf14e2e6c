/*
 * Starts from the build's default addresses and lets environment variables replace the base URLs
 * one by one, while texture_host and client_id keep their built-in values.
 */
#include "accounts/endpoints.h"

#include <string>
#include <utility>

#include "core/paths.h"

namespace tesk::accounts {

MicrosoftEndpoints microsoft_endpoints_from_env() {
  MicrosoftEndpoints endpoints;
  const std::pair<const char*, std::string*> moved[] = {
      {"TESK_MICROSOFT_URL", &endpoints.identity_base}, {"TESK_XBOX_USER_URL", &endpoints.user_auth_base},
      {"TESK_XBOX_XSTS_URL", &endpoints.xsts_base},     {"TESK_MINECRAFT_URL", &endpoints.minecraft_base},
      {"TESK_TEXTURE_URL", &endpoints.texture_base},
  };
  for (const auto& [name, base] : moved) {
    // An unset variable leaves that member's default in place.
    if (auto value = core::env_path(name)) *base = std::move(*value);
  }
  return endpoints;
}

}  // namespace tesk::accounts
