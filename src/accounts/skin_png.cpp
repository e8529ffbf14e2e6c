/*
 * Converts between PNG bytes and RGBA pixels through libpng's simplified API, with failures
 * returned as text. Decoding reads the header, checks the size and only then allocates and reads
 * the pixels. Encoding checks the buffer's length before libpng gets a pointer to it.
 */
#include "accounts/skin_png.h"

#include "platform/png_image_scope.h"

namespace tesk::accounts {

std::expected<RgbaImage, std::string> decode_png_rgba(std::string_view bytes, std::uint32_t max_width,
                                                      std::uint32_t max_height) {
  platform::PngImageScope scope;
  png_image& image = scope.image;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    return std::unexpected(platform::png_failure_text(image));
  if (image.width > max_width || image.height > max_height) return std::unexpected(std::string("picture too large"));
  // Must stand between the two reads: beginning the read fills in the file's own format, and
  // PNG_IMAGE_SIZE depends on the one set here. A 64x64 picture then needs 16384 bytes.
  image.format = PNG_FORMAT_RGBA;

  RgbaImage out{image.width, image.height, {}};
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0)
    return std::unexpected(platform::png_failure_text(image));
  return out;
}

std::expected<std::string, std::string> encode_png_rgba(const RgbaImage& picture) {
  // libpng sees only a pointer, so a short buffer would be read past its end. The product is
  // computed as size_t, as 32 bits could wrap.
  if (picture.pixels.size() != std::size_t{picture.width} * picture.height * 4)
    return std::unexpected(std::string("pixel buffer does not match the picture size"));
  platform::PngImageScope scope;
  png_image& image = scope.image;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;

  return platform::png_write_to_memory(image, picture.pixels.data());
}

}  // namespace tesk::accounts
