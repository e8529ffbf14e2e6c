#pragma once
// The maker's announcements on its web API: the pop-up list, one announcement
// and its pictures. Nothing is kept; the service's JSON passes through with
// its keys sorted.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace tesk::community {

// The full URLs, for the page's current language ("zh_cn", "zh_tw", "en_us", "ja_jp").
[[nodiscard]] std::string announcements_url(std::string_view language);
[[nodiscard]] std::string announcement_url(std::string_view id, std::string_view language);

[[nodiscard]] core::Result<nlohmann::json> announcements(std::string_view language);
// "community.failed" for a bad id, before any request.
[[nodiscard]] core::Result<nlohmann::json> announcement(std::string_view id, std::string_view language);
// The picture as "data:<type>;base64,..." for PNG, JPEG, WebP or GIF; other
// statuses "HTTP <status>", other types "not a picture".
[[nodiscard]] core::Result<std::string> announcement_image(std::string_view id, std::string_view image);

}  // namespace tesk::community
