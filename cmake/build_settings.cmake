# Settings of the build that the back end and the page share: the version (the
# project's own, from CMakeLists.txt), the launcher's app registration with the Microsoft identity service and the maker's outward
# addresses. The defaults are placeholders with invented hosts until the
# product's own are supplied, e.g. cmake -DTESK_WEBSITE_URL=https://... .
# The hosts of the services the back end reaches are settings too (the page
# uses none of them); the TESK_* variables of the environment move them at run
# time where the code lets them.
# Configuring writes them once for each side: generated/build_settings.h for
# C++ and generated/build-settings.json, which Vite puts into the page.

set(TESK_MICROSOFT_CLIENT_ID "8f0e3c2a-5d41-4b7e-9a16-2c7d0f4e6b93"
    CACHE STRING "The launcher's app registration with the Microsoft identity service")
set(TESK_WEBSITE_URL "https://tesk.example/" CACHE STRING "The maker's web site (its account and announcement pages too)")
set(TESK_DISCORD_URL "https://discord.example/tesk" CACHE STRING "The maker's chat community")
set(TESK_VIDEO_URL "https://video.example/tesk" CACHE STRING "The maker's video channel")
set(TESK_SOURCE_URL "https://github.example/tesk/launcher" CACHE STRING "The launcher's source repository")
set(TESK_CLIENT_SOURCE_URL "https://github.example/Quendrel/Legacy-TeskClient"
    CACHE STRING "The game client's public source repository (its last two path parts are shown as its name)")
set(TESK_CLOUD_URL "https://video.example/tesk-cloud" CACHE STRING "The cloud provider's channel")

# The services' hosts, for the back end only.
set(TESK_WEB_API_BASE "https://www.tesklauncher.net/api/v1" CACHE STRING "The maker's web API")
set(TESK_ONLINE_SERVICE_BASE "https://online.tesklauncher.net"
    CACHE STRING "The online service: the session and every authenticated request")
set(TESK_BETA_SERVICE_BASE "https://beta.tesklauncher.net/" CACHE STRING "The beta service")
set(TESK_GAME_FILE_HOST "https://files.tesklauncher.net" CACHE STRING "The maker's game file host")
set(TESK_UPDATE_MANIFEST_URL "https://files.tesklauncher.net/launcher/next/linux-x64/latest.json"
    CACHE STRING "The launcher's update manifest")
set(TESK_CHANGELOG_DOCUMENT_URL "https://launcher.tesklauncher.net/changelog-next.json"
    CACHE STRING "The launcher's changelog")
set(TESK_SESSION_JOIN_URL "https://sessionserver.mojang.com/session/minecraft/join"
    CACHE STRING "The game session server's join call")
set(TESK_MICROSOFT_IDENTITY_BASE "https://login.live.com" CACHE STRING "The Microsoft identity service")
set(TESK_XBOX_USER_AUTH_BASE "https://user.auth.xboxlive.com" CACHE STRING "Xbox Live user authentication")
set(TESK_XBOX_XSTS_BASE "https://xsts.auth.xboxlive.com" CACHE STRING "Xbox Live security tokens")
set(TESK_MINECRAFT_SERVICES_BASE "https://api.minecraftservices.com" CACHE STRING "The Minecraft services")
set(TESK_MINECRAFT_TEXTURE_HOST "textures.minecraft.net"
    CACHE STRING "The game's texture host: a bare host name, the only one a profile's skin may name")
set(tesk_service_urls TESK_WEB_API_BASE TESK_ONLINE_SERVICE_BASE TESK_BETA_SERVICE_BASE TESK_GAME_FILE_HOST
    TESK_UPDATE_MANIFEST_URL TESK_CHANGELOG_DOCUMENT_URL TESK_SESSION_JOIN_URL TESK_MICROSOFT_IDENTITY_BASE
    TESK_XBOX_USER_AUTH_BASE TESK_XBOX_XSTS_BASE TESK_MINECRAFT_SERVICES_BASE)

# Written into C++ and JSON strings as they are, so quotes and backslashes are refused.
foreach(setting TESK_MICROSOFT_CLIENT_ID TESK_WEBSITE_URL TESK_DISCORD_URL TESK_VIDEO_URL TESK_SOURCE_URL
                TESK_CLIENT_SOURCE_URL TESK_CLOUD_URL ${tesk_service_urls} TESK_MINECRAFT_TEXTURE_HOST)
  if("${${setting}}" STREQUAL "" OR "${${setting}}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${setting} must be a non-empty text without quotes or backslashes")
  endif()
endforeach()
foreach(setting TESK_WEBSITE_URL TESK_DISCORD_URL TESK_VIDEO_URL TESK_SOURCE_URL TESK_CLIENT_SOURCE_URL TESK_CLOUD_URL
                ${tesk_service_urls})
  if(NOT "${${setting}}" MATCHES "^https://[^/?#]+")
    message(FATAL_ERROR "${setting} must be an https:// address, not \"${${setting}}\"")
  endif()
endforeach()
# A profile's skin URL must name exactly this host, and skins are fetched from
# "https://" and this host, so it has no scheme, port or path.
if(NOT TESK_MINECRAFT_TEXTURE_HOST MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
  message(FATAL_ERROR "TESK_MINECRAFT_TEXTURE_HOST must be a bare host name, not \"${TESK_MINECRAFT_TEXTURE_HOST}\"")
endif()

set(TESK_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in" "${TESK_GENERATED_DIR}/build_settings.h" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/build-settings.json.in" "${TESK_GENERATED_DIR}/build-settings.json" @ONLY)
