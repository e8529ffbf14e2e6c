#pragma once
// PNG pictures as 8-bit RGBA pixels, decoded and encoded with libpng.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::accounts {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Any PNG (palette, grey, 16-bit, with or without alpha) as 8-bit RGBA.
// Pictures larger than max_width x max_height are refused before their
// pixels are decoded, so a hostile header costs no memory.
[[nodiscard]] std::expected<RgbaImage, std::string> decode_png_rgba(std::string_view bytes, std::uint32_t max_width,
                                                                    std::uint32_t max_height);

// An 8-bit RGBA PNG with the encoder's default compression and filtering.
[[nodiscard]] std::expected<std::string, std::string> encode_png_rgba(const RgbaImage& image);

}  // namespace tesk::accounts
