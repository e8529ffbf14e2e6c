#pragma once
// One launcher release that could be installed, as the update manifest
// describes it and as check_update answers it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "platform/platform_name.h"

namespace tesk::update {

// The running launcher, fixed at build time.
inline constexpr std::string_view kCurrentVersion = build_settings::kVersion;
inline constexpr std::string_view kBuildChannel = "stable";
inline constexpr std::string_view kPlatform = platform::kPlatformName;

struct Installer {
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;

  friend bool operator==(const Installer&, const Installer&) = default;
};

// A beta installer, fetched by its digest from the beta service.
struct InstallerObject {
  std::string sha256;
  std::uint64_t size = 0;

  friend bool operator==(const InstallerObject&, const InstallerObject&) = default;
};

struct UpdateInfo {
  UpdateInfo() = default;
  explicit UpdateInfo(std::string version) : latestVersion(std::move(version)) {}

  std::string latestVersion;
  std::optional<std::string> platform;
  bool required = false;
  std::string downloadUrl;
  std::string sha256;
  std::uint64_t size = 0;
  std::vector<std::string> changelog;
  std::optional<Installer> installer;
  std::string currentVersion;
  std::string channel;
  std::string currentChannel;
  std::optional<std::uint64_t> installerSize;
  std::optional<InstallerObject> installerObject;  // never sent to the page
  std::optional<std::string> accountUuid;          // never sent to the page

  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

// The reply of check_update: every field but installerObject and accountUuid.
[[nodiscard]] nlohmann::ordered_json serialize_update_info(const UpdateInfo& info);

// 64 characters of 0-9, a-f or A-F.
[[nodiscard]] bool is_sha256_text(std::string_view text);

}  // namespace tesk::update
