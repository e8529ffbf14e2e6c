/*
 * Builds the library query from cleaned, bounded and encoded values, and refuses ids that are not
 * UUID text.
 */
#include "community/configs/library_query.h"

#include <algorithm>
#include <array>

#include "community/profiles/profiles_index.h"
#include "community/query.h"
#include "core/text.h"

namespace tesk::community {
namespace {

constexpr std::uint32_t kMaxPage = 100000;
constexpr std::size_t kSearchScalars = 128;
constexpr std::array<std::string_view, 4> kSorts = {"newest", "week", "likes", "favorites"};

std::string trimmed(std::string_view text) {
  return std::string(core::trim_unicode_whitespace(core::utf8_lossy(text)));
}

}  // namespace

std::string library_query(std::string_view q, std::uint32_t page, std::string_view tag, std::string_view version,
                          std::string_view sort) {
  // Compared as it came, without trimming or lower-casing: "Week" or " week" falls back to
  // "newest".
  const bool known = std::find(kSorts.begin(), kSorts.end(), sort) != kSorts.end();
  // Trimmed before the cut, so outer spaces use up none of the 128 characters, and encoded last,
  // so the cut cannot split an escape.
  std::string query = "q=" + percent_encode(core::first_scalars(trimmed(q), kSearchScalars));
  query += "&page=" + std::to_string(std::min(page, kMaxPage));
  query += "&tag=" + percent_encode(trimmed(tag));
  query += "&version=" + percent_encode(trimmed(version));
  query += "&sort=" + percent_encode(known ? sort : "newest");
  return query;
}

core::Result<void> check_uuid_id(std::string_view id) {
  if (!is_uuid_text(id)) return std::unexpected(core::error_key("community.failed"));
  return {};
}

}  // namespace tesk::community
