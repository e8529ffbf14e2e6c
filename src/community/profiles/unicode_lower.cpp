/*
 * Lower-cases UTF-8 by widening it to UTF-16, lowering that and narrowing it again, each step run
 * through convert. An empty vector from convert means failure, and unicode_lower then returns its
 * input.
 */
#include "community/profiles/unicode_lower.h"

#include <unicode/ustring.h>

#include <vector>

namespace tesk::community {
namespace {

// Runs an ICU conversion that reports the size it needs: once into a buffer
// sized by guess, again when that was too small.
template <class Char, class Convert>
std::vector<Char> convert(std::size_t guess, Convert&& run) {
  std::vector<Char> out(guess + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = run(out.data(), static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow ICU still reports the full length, so the second run fits. The status must be
    // reset, because ICU calls do nothing when entered with a failure.
    out.assign(static_cast<std::size_t>(length) + 1, Char{});
    status = U_ZERO_ERROR;
    length = run(out.data(), static_cast<int32_t>(out.size()), &status);
  }
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  if (text.empty()) return {};
  const auto wide = convert<UChar>(text.size(), [&](UChar* out, int32_t capacity, UErrorCode* status) {
    int32_t length = 0;
    u_strFromUTF8(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()), status);
    return length;
  });
  if (wide.empty()) return std::string(text);
  // Lower-casing can grow the text: "İİ" is 2 units, gets room for 3, needs 4 and is run again
  // with 5.
  const auto lower = convert<UChar>(wide.size(), [&](UChar* out, int32_t capacity, UErrorCode* status) {
    return u_strToLower(out, capacity, wide.data(), static_cast<int32_t>(wide.size()), "", status);
  });
  if (lower.empty()) return std::string(text);
  // One UTF-16 unit needs at most three UTF-8 bytes.
  const auto bytes = convert<char>(lower.size() * 3, [&](char* out, int32_t capacity, UErrorCode* status) {
    int32_t length = 0;
    u_strToUTF8(out, capacity, &length, lower.data(), static_cast<int32_t>(lower.size()), status);
    return length;
  });
  if (bytes.empty()) return std::string(text);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace tesk::community
