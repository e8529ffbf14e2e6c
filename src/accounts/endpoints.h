#pragma once
// Where the Microsoft sign-in chain and the Minecraft services live. The hosts
// are settings of the build; TESK_MICROSOFT_URL, TESK_XBOX_USER_URL,
// TESK_XBOX_XSTS_URL, TESK_MINECRAFT_URL and TESK_TEXTURE_URL move them, and
// everything that talks to them takes a MicrosoftEndpoints value so that tests
// can point it at loopback fakes.

#include <cstdint>
#include <string>
#include <string_view>

#include "build_settings.h"

namespace tesk::accounts {

// The launcher's app registration with the Microsoft identity service, a
// setting of the build (cmake -DTESK_MICROSOFT_CLIENT_ID=...).
inline constexpr std::string_view kMicrosoftClientId = build_settings::kMicrosoftClientId;

inline constexpr std::string_view kMicrosoftIdentityBase = build_settings::kMicrosoftIdentityBase;
inline constexpr std::string_view kXboxUserAuthBase = build_settings::kXboxUserAuthBase;
inline constexpr std::string_view kXboxXstsBase = build_settings::kXboxXstsBase;
inline constexpr std::string_view kMinecraftServicesBase = build_settings::kMinecraftServicesBase;
inline constexpr std::string_view kMinecraftTextureHost = build_settings::kMinecraftTextureHost;

// Names the services expect inside the request bodies; they stay the real
// ones even when the requests go to a fake.
inline constexpr std::string_view kXboxUserAuthSiteName = "user.auth.xboxlive.com";
inline constexpr std::string_view kXboxRelyingParty = "http://auth.xboxlive.com";
inline constexpr std::string_view kMinecraftRelyingParty = "rp://api.minecraftservices.com/";

// The loopback address the sign-in page sends the browser back to.
inline constexpr std::uint16_t kLoginPort = 39802;
inline constexpr std::string_view kLoginRedirectUri = "http://127.0.0.1:39802";

struct MicrosoftEndpoints {
  std::string identity_base{kMicrosoftIdentityBase};   // "/oauth20_authorize.srf", "/oauth20_token.srf"
  std::string user_auth_base{kXboxUserAuthBase};       // "/user/authenticate"
  std::string xsts_base{kXboxXstsBase};                // "/xsts/authorize"
  std::string minecraft_base{kMinecraftServicesBase};  // sign-in, profile, skins
  std::string texture_host{kMinecraftTextureHost};     // the only host a profile's skin URL may name
  std::string texture_base{std::string("https://").append(kMinecraftTextureHost)};  // where those skins are fetched
  std::string client_id{kMicrosoftClientId};
};

// The build constants with each TESK_ variable that is set (through env_path)
// in its place; the texture host a skin URL names stays the real one. Nothing
// is checked here: each request puts its URL through the URL policy.
[[nodiscard]] MicrosoftEndpoints microsoft_endpoints_from_env();

}  // namespace tesk::accounts
