/*
 * Builds the query part of a list request from the search text and page.
 */
#include "community/query.h"

#include <algorithm>

#include "accounts/form_encoding.h"
#include "core/text.h"

namespace tesk::community {
namespace {

constexpr std::size_t kSearchScalars = 128;
constexpr std::uint32_t kLastPage = 100000;

}  // namespace

std::string percent_encode(std::string_view text) { return accounts::percent_encode(text); }

std::string community_list_query(std::string_view search, std::uint32_t page) {
  // Trimming first keeps outer blanks from using up the limit; encoding last keeps "%XX" groups
  // whole.
  const std::string cut = core::first_scalars(core::trim_unicode_whitespace(search), kSearchScalars);
  return "?q=" + percent_encode(cut) + "&page=" + std::to_string(std::min(page, kLastPage));
}

}  // namespace tesk::community
