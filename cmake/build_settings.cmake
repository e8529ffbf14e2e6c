# Settings of the build that the back end and the page share: the version (the
# project's own, from CMakeLists.txt), the launcher's app registration with the Microsoft identity service and the maker's outward
# addresses. The defaults are placeholders with invented hosts until the
# product's own are supplied, e.g. cmake -DTESK_WEBSITE_URL=https://... .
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

# Written into C++ and JSON strings as they are, so quotes and backslashes are refused.
foreach(setting TESK_MICROSOFT_CLIENT_ID TESK_WEBSITE_URL TESK_DISCORD_URL TESK_VIDEO_URL TESK_SOURCE_URL
                TESK_CLIENT_SOURCE_URL TESK_CLOUD_URL)
  if("${${setting}}" STREQUAL "" OR "${${setting}}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${setting} must be a non-empty text without quotes or backslashes")
  endif()
endforeach()
foreach(setting TESK_WEBSITE_URL TESK_DISCORD_URL TESK_VIDEO_URL TESK_SOURCE_URL TESK_CLIENT_SOURCE_URL TESK_CLOUD_URL)
  if(NOT "${${setting}}" MATCHES "^https://[^/?#]+")
    message(FATAL_ERROR "${setting} must be an https:// address, not \"${${setting}}\"")
  endif()
endforeach()

set(TESK_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in" "${TESK_GENERATED_DIR}/build_settings.h" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/build-settings.json.in" "${TESK_GENERATED_DIR}/build-settings.json" @ONLY)
