#pragma once
// PNG pictures in the layout the file has (grey, grey and alpha, RGB or RGBA;
// 8 or 16 bits a sample), so a reduced copy keeps it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::content::shots {

struct PngPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t format = 0;           // libpng's simplified format of the samples
  std::size_t channels = 0;           // 1 to 4
  std::size_t sample_bytes = 1;       // 1 or 2 (native byte order)
  std::vector<std::uint8_t> samples;  // rows top to bottom, no padding
};

// Decodes every PNG; palettes become RGB or RGBA. Pictures whose samples
// would take more than max_bytes are refused before they are decoded. The
// error is libpng's text.
[[nodiscard]] std::expected<PngPicture, std::string> decode_png_picture(std::string_view bytes, std::size_t max_bytes);

[[nodiscard]] std::expected<std::string, std::string> encode_png_picture(const PngPicture& picture);

}  // namespace tesk::content::shots
