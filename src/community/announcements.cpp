/*
 * Builds request URLs on web_api_base() and fetches the pop-up list, one announcement or one
 * picture. The two JSON calls return the result of web_get_json as it is, while the picture call
 * checks status and media type itself before turning the bytes into a data URL. Ids taken from the
 * caller pass check_web_id before a request is made with them, and the first failing step ends the
 * call with its error.
 */
#include "community/announcements.h"

#include <algorithm>
#include <array>

#include "community/web_api.h"

namespace tesk::community {
namespace {

// 6 * 1024 * 1024, the limit handed to web_get for one picture.
constexpr std::size_t kPictureLimit = 6291456;
constexpr std::array<std::string_view, 4> kPictureTypes{"image/png", "image/jpeg", "image/webp", "image/gif"};

}  // namespace

std::string announcements_url(std::string_view language) {
  std::string url = web_api_base() + "/announcements/popups?pageKey=launcher&page=0";
  // Joined with "&" because the query has already begun; a language without a code leaves the
  // parameter out.
  if (const auto code = announcement_lang(language)) url.append("&lang=").append(*code);
  return url;
}

std::string announcement_url(std::string_view id, std::string_view language) {
  std::string url = web_api_base() + "/announcements/" + std::string(id);
  if (const auto code = announcement_lang(language)) url.append("?lang=").append(*code);
  return url;
}

core::Result<nlohmann::json> announcements(std::string_view language) {
  return web_get_json(announcements_url(language));
}

core::Result<nlohmann::json> announcement(std::string_view id, std::string_view language) {
  if (auto checked = check_web_id(id); !checked) return std::unexpected(std::move(checked.error()));
  return web_get_json(announcement_url(id, language));
}

core::Result<std::string> announcement_image(std::string_view id, std::string_view image) {
  if (auto checked = check_web_id(id); !checked) return std::unexpected(std::move(checked.error()));
  if (auto checked = check_web_id(image); !checked) return std::unexpected(std::move(checked.error()));
  const std::string url = web_api_base() + "/announcements/" + std::string(id) + "/images/" + std::string(image);
  auto answer = web_get(url, "image/*", kPictureLimit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (auto success = check_success(answer->status); !success) return std::unexpected(std::move(success.error()));
  const std::string_view type = media_type(answer->contentType);
  if (std::ranges::find(kPictureTypes, type) == kPictureTypes.end()) {
    return std::unexpected(core::error_text("community.unavailable", "not a picture"));
  }
  return data_url(type, answer->body);
}

}  // namespace tesk::community
