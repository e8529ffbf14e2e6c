// Skin pictures: a PNG file the player picks or a profile serves.

#include "accounts/skin_png.h"
#include "accounts/skins.h"
#include "fuzz_support.h"

using namespace tesk;

// Decodes arbitrary bytes as a picture and, when that works, checks its size and sends it through
// encode and decode again, which must give an equal image.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz::text_of(data, size);
  (void)accounts::decode_skin_png(bytes);
  const auto image = accounts::decode_png_rgba(bytes, 256, 256);
  if (!image) return 0;
  fuzz::expect(image->width >= 1 && image->width <= 256 && image->height >= 1 && image->height <= 256,
               "a decoded picture is within the limits");
  // Widening the first factor makes the whole product std::size_t. The largest picture allowed,
  // 256 by 256, needs 262144 bytes.
  fuzz::expect(image->pixels.size() == std::size_t{image->width} * image->height * 4, "four bytes a pixel");
  const auto encoded = accounts::encode_png_rgba(*image);
  fuzz::expect(encoded.has_value(), "a decoded picture encodes");
  const auto again = accounts::decode_png_rgba(*encoded, 256, 256);
  fuzz::expect(again && *again == *image, "an encoded picture decodes to the same pixels");
  return 0;
}
