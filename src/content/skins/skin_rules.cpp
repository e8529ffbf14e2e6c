/*
 * Decides the arm model by testing the pixels of fixed strips in the skin, and cleans names into
 * short, valid UTF-8 text.
 */
#include "content/skins/skin_rules.h"

#include <array>
#include <cstdint>

#include "core/ascii.h"
#include "core/text.h"

namespace tesk::content::skins {
namespace {

// Covers x up to but not including x + width, and y likewise: {50, 16, 2, 4} is columns 50 to 51
// of rows 16 to 19.
struct Strip {
  std::uint32_t x, y, width, height;
};

// The two-pixel columns a classic arm uses and a slim arm leaves empty.
constexpr std::array<Strip, 4> kClassicOnlyStrips{{{50, 16, 2, 4}, {54, 20, 2, 12}, {42, 48, 2, 4}, {46, 52, 2, 12}}};

constexpr std::size_t kMaxNameScalars = 32;

}  // namespace

bool detect_slim_arms(const accounts::SkinImage& skin) {
  // The size test also guards the indexing below, which needs 64 * 64 * 4 = 16384 bytes.
  if (skin.height != 64 || skin.width != 64 || skin.pixels.size() < std::size_t{64} * 64 * 4) return false;
  bool all_black = true;
  bool all_white = true;
  for (const auto& strip : kClassicOnlyStrips) {
    for (std::uint32_t y = strip.y; y < strip.y + strip.height; ++y) {
      for (std::uint32_t x = strip.x; x < strip.x + strip.width; ++x) {
        // Four bytes per pixel, row by row: x 50, y 16 starts at (16 * 64 + 50) * 4 = 4296.
        const std::uint8_t* pixel = &skin.pixels[(std::size_t{y} * skin.width + x) * 4];
        if (pixel[3] != 255) return true;
        const bool black = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
        const bool white = pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
        all_black = all_black && black;
        all_white = all_white && white;
      }
    }
  }
  return all_black || all_white;
}

std::string clean_skin_name(std::string_view name) {
  // Page arguments are valid UTF-8 already; anything else is read leniently.
  const std::string valid = core::is_valid_utf8(name) ? std::string(name) : core::utf8_lossy(name);
  // Removed before trimming, as a control character at the edge would shield the spaces behind it.
  const std::string visible = core::erase_scalars_if(valid, core::is_control);
  return core::first_scalars(core::trim_unicode_whitespace(visible), kMaxNameScalars);
}

}  // namespace tesk::content::skins
