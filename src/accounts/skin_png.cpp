#include "accounts/skin_png.h"

#include <png.h>

#include <cstring>

namespace tesk::accounts {
namespace {

// libpng's simplified API keeps its state in the image; this frees it on
// every way out.
struct ImageScope {
  png_image image{};
  ImageScope() {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~ImageScope() { png_image_free(&image); }
  ImageScope(const ImageScope&) = delete;
  ImageScope& operator=(const ImageScope&) = delete;
};

std::string failure_text(const png_image& image) {
  return image.message[0] != '\0' ? std::string(image.message) : std::string("unreadable PNG");
}

}  // namespace

std::expected<RgbaImage, std::string> decode_png_rgba(std::string_view bytes, std::uint32_t max_width,
                                                      std::uint32_t max_height) {
  ImageScope scope;
  png_image& image = scope.image;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    return std::unexpected(failure_text(image));
  if (image.width > max_width || image.height > max_height) return std::unexpected(std::string("picture too large"));
  image.format = PNG_FORMAT_RGBA;

  RgbaImage out{image.width, image.height, {}};
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0)
    return std::unexpected(failure_text(image));
  return out;
}

std::expected<std::string, std::string> encode_png_rgba(const RgbaImage& picture) {
  if (picture.pixels.size() != std::size_t{picture.width} * picture.height * 4)
    return std::unexpected(std::string("pixel buffer does not match the picture size"));
  ImageScope scope;
  png_image& image = scope.image;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;

  // First pass measures, second writes.
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr) == 0)
    return std::unexpected(failure_text(image));
  std::string out(size, '\0');
  if (png_image_write_to_memory(&image, out.data(), &size, 0, picture.pixels.data(), 0, nullptr) == 0)
    return std::unexpected(failure_text(image));
  out.resize(size);
  return out;
}

}  // namespace tesk::accounts
