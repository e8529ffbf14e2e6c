// The head picture: face and hat composed in single precision and truncated,
// then scaled by nearest neighbour, so every platform draws the same bytes.

#include <array>
#include <cstdint>

#include "accounts/skins.h"

namespace tesk::accounts {
namespace {

constexpr std::uint32_t kCut = 8;
constexpr std::uint32_t kScale = 16;
constexpr std::uint32_t kFaceX = 8, kHatX = 40, kCutY = 8;

using Pixel = std::array<std::uint8_t, 4>;

Pixel pixel_at(const SkinImage& skin, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * skin.width + x) * 4;
  return {skin.pixels[at], skin.pixels[at + 1], skin.pixels[at + 2], skin.pixels[at + 3]};
}

// Source-over of the hat pixel onto the face pixel.
Pixel lay_over(const Pixel& face, const Pixel& hat) {
  if (hat[3] == 0) return face;
  if (hat[3] == 255) return hat;
  const float fa = static_cast<float>(hat[3]) / 255.0F;
  const float ba = static_cast<float>(face[3]) / 255.0F;
  // fa + ba - fa*ba, grouped so that an opaque face stays exactly opaque
  // (the ungrouped sum lands one step below 1 for some alphas).
  const float a = fa + ba * (1.0F - fa);
  Pixel out{};
  for (int c = 0; c < 3; ++c) {
    const float face_c = static_cast<float>(face[c]) / 255.0F;
    const float hat_c = static_cast<float>(hat[c]) / 255.0F;
    out[c] = static_cast<std::uint8_t>((face_c * ba * (1.0F - fa) + hat_c * fa) / a * 255.0F);
  }
  out[3] = static_cast<std::uint8_t>(a * 255.0F);
  return out;
}

}  // namespace

RgbaImage head_picture(const SkinImage& skin) {
  RgbaImage head{kCut * kScale, kCut * kScale, {}};
  head.pixels.resize(std::size_t{head.width} * head.height * 4);
  for (std::uint32_t y = 0; y < kCut; ++y) {
    for (std::uint32_t x = 0; x < kCut; ++x) {
      const Pixel p = lay_over(pixel_at(skin, kFaceX + x, kCutY + y), pixel_at(skin, kHatX + x, kCutY + y));
      for (std::uint32_t dy = 0; dy < kScale; ++dy) {
        for (std::uint32_t dx = 0; dx < kScale; ++dx) {
          const std::size_t at = ((std::size_t{y} * kScale + dy) * head.width + x * kScale + dx) * 4;
          for (int c = 0; c < 4; ++c) head.pixels[at + c] = p[c];
        }
      }
    }
  }
  return head;
}

}  // namespace tesk::accounts
