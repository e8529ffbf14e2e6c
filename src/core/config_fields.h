#pragma once
// The settings record as a table, one entry per key in key order, so that
// reading, writing and the key list all walk the same list.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/config.h"

namespace tesk::core {

using ConfigMember = std::variant<std::string Config::*, std::int64_t Config::*, bool Config::*, double Config::*>;

struct ConfigFieldInfo {
  std::string_view key;
  ConfigMember member;
};

inline constexpr std::array<ConfigFieldInfo, kConfigFieldCount> kConfigFieldTable{{
    {"gameWindowTitle", &Config::gameWindowTitle},
    {"memoryGb", &Config::memoryGb},
    {"themeId", &Config::themeId},
    {"glassStrength", &Config::glassStrength},
    {"language", &Config::language},
    {"gameRoot", &Config::gameRoot},
    {"gameChannel", &Config::gameChannel},
    {"launcherChannel", &Config::launcherChannel},
    {"avatarAction", &Config::avatarAction},
    {"windowWidth", &Config::windowWidth},
    {"windowHeight", &Config::windowHeight},
    {"fullscreen", &Config::fullscreen},
    {"jvmArgs", &Config::jvmArgs},
    {"sceneDaylight", &Config::sceneDaylight},
    {"backdropFootX", &Config::backdropFootX},
    {"backdropFootY", &Config::backdropFootY},
    {"lowSpec", &Config::lowSpec},
    {"capeAccent", &Config::capeAccent},
    {"siteScene", &Config::siteScene},
}};

}  // namespace tesk::core
