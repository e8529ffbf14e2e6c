#pragma once
// Reducing a screenshot to its thumbnail: the size of the box and the
// resampler (area average when shrinking, two neighbours blended when
// enlarging), in the picture's own layout.

#include <cstdint>

#include "content/shots/png_picture.h"

namespace tesk::content::shots {

inline constexpr std::uint32_t kThumbnailWidth = 360;

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The box is 360 wide and floor(h * 360 / w) high (at least 1); the picture is
// fitted into it with its aspect kept, each side rounded half away from zero
// and at least 1. So 1920 x 1080 gives 359 x 202 and 100 x 50 gives 360 x 180.
[[nodiscard]] PictureSize thumbnail_size(std::uint32_t width, std::uint32_t height);

[[nodiscard]] PngPicture resample_picture(const PngPicture& source, PictureSize size);

}  // namespace tesk::content::shots
