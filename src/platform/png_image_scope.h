#pragma once
// libpng's simplified API keeps its state in the image; this frees it on
// every way out. For the readers and writers that link libpng.

#include <png.h>

#include <cstring>
#include <expected>
#include <string>

namespace tesk::platform {

struct PngImageScope {
  png_image image{};
  PngImageScope() {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImageScope() { png_image_free(&image); }
  PngImageScope(const PngImageScope&) = delete;
  PngImageScope& operator=(const PngImageScope&) = delete;
};

inline std::string png_failure_text(const png_image& image) {
  return image.message[0] != '\0' ? std::string(image.message) : std::string("unreadable PNG");
}

// The PNG file of the samples, in the layout the image names, with the
// encoder's default settings.
inline std::expected<std::string, std::string> png_write_to_memory(png_image& image, const void* samples) {
  // First pass measures, second writes.
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, samples, 0, nullptr) == 0)
    return std::unexpected(png_failure_text(image));
  std::string out(size, '\0');
  if (png_image_write_to_memory(&image, out.data(), &size, 0, samples, 0, nullptr) == 0)
    return std::unexpected(png_failure_text(image));
  out.resize(size);
  return out;
}

}  // namespace tesk::platform
