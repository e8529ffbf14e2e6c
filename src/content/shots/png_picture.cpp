/*
 * Turns PNG bytes into plain samples and back through libpng's simplified API. The format read
 * from the file travels in PngPicture, so whoever changes the samples must keep format, channels
 * and sample size in step for the encoder.
 */
#include "content/shots/png_picture.h"

#include "platform/png_image_scope.h"

namespace tesk::content::shots {

std::expected<PngPicture, std::string> decode_png_picture(std::string_view bytes, std::size_t max_bytes) {
  platform::PngImageScope scope;
  png_image& image = scope.image;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    return std::unexpected(platform::png_failure_text(image));
  // The file's own layout, its palette expanded.
  image.format &= ~static_cast<png_uint_32>(PNG_FORMAT_FLAG_COLORMAP);
  PngPicture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.format = image.format;
  picture.channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
  picture.sample_bytes = PNG_IMAGE_SAMPLE_COMPONENT_SIZE(image.format);
  const std::size_t size = std::size_t{image.width} * image.height * picture.channels * picture.sample_bytes;
  // Only the header has been read so far, so a refusal here comes before the sample buffer is
  // allocated.
  if (size > max_bytes) return std::unexpected(std::string("the picture is too large to decode"));
  picture.samples.resize(size);
  // Row stride 0 means rows without padding, which is what the size above counts.
  if (png_image_finish_read(&image, nullptr, picture.samples.data(), 0, nullptr) == 0)
    return std::unexpected(platform::png_failure_text(image));
  return picture;
}

std::expected<std::string, std::string> encode_png_picture(const PngPicture& picture) {
  platform::PngImageScope scope;
  png_image& image = scope.image;
  image.width = picture.width;
  image.height = picture.height;
  image.format = picture.format;
  return platform::png_write_to_memory(image, picture.samples.data());
}

}  // namespace tesk::content::shots
