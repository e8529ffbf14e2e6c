/*
 * Works out a thumbnail's size and resamples a picture to it. Each axis is first turned into a
 * list of taps, the source positions and weights behind each output position. One pass applies the
 * taps across each row into a float buffer, a second applies them down the columns, and rounding
 * happens once at the end. The sample type follows the picture's bytes per sample.
 */
#include "content/shots/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tesk::content::shots {
namespace {

// One output position along an axis: the source samples it takes and their weights.
struct Tap {
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// Shrinking: the source pixels between the output edges (scaled, rounded up)
// with equal weights. Enlarging: the two neighbours of the output centre,
// blended by its fractional position.
std::vector<Tap> taps(std::uint32_t source, std::uint32_t target) {
  std::vector<Tap> out(target);
  const double ratio = static_cast<double>(source) / target;
  for (std::uint32_t o = 0; o < target; ++o) {
    Tap& tap = out[o];
    if (ratio >= 1.0) {
      const auto lo = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(o * ratio)), source - 1);
      // At least one pixel is taken, so the division below never meets 0; the cap on lo keeps lo +
      // 1 within the source.
      const auto hi = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::ceil((o + 1) * ratio)), lo + 1, source);
      tap.first = lo;
      tap.weights.assign(hi - lo, 1.0F / static_cast<float>(hi - lo));
    } else {
      const double centre = std::clamp((o + 0.5) * ratio - 0.5, 0.0, static_cast<double>(source - 1));
      tap.first = static_cast<std::uint32_t>(centre);
      const auto fraction = static_cast<float>(centre - tap.first);
      // On the last source pixel there is no right neighbour to blend, so it stands alone with
      // full weight.
      if (tap.first + 1 < source)
        tap.weights = {1.0F - fraction, fraction};
      else
        tap.weights = {1.0F};
    }
  }
  return out;
}

// Sample must match sample_bytes, and the target's samples must already have their final size.
template <class Sample>
void resample_samples(const PngPicture& source, PngPicture& target) {
  const std::size_t channels = source.channels;
  const auto* in = reinterpret_cast<const Sample*>(source.samples.data());
  auto* out = reinterpret_cast<Sample*>(target.samples.data());
  const auto across = taps(source.width, target.width);
  const auto down = taps(source.height, target.height);
  // Rows reduced across first, then columns down: both passes are area
  // averages, so together they average each output pixel's rectangle.
  std::vector<float> rows(std::size_t{target.width} * source.height * channels);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const Sample* row = in + std::size_t{y} * source.width * channels;
    float* reduced = rows.data() + std::size_t{y} * target.width * channels;
    for (std::uint32_t x = 0; x < target.width; ++x) {
      const Tap& tap = across[x];
      for (std::size_t c = 0; c < channels; ++c) {
        float sum = 0;
        for (std::size_t i = 0; i < tap.weights.size(); ++i)
          sum += tap.weights[i] * static_cast<float>(row[(tap.first + i) * channels + c]);
        reduced[x * channels + c] = sum;
      }
    }
  }
  constexpr float kMax = static_cast<float>(std::numeric_limits<Sample>::max());
  const std::size_t stride = std::size_t{target.width} * channels;
  std::vector<float> sums(stride);
  for (std::uint32_t y = 0; y < target.height; ++y) {
    const Tap& tap = down[y];
    // The buffer is reused for each output row, so the previous row's sums must go first.
    std::fill(sums.begin(), sums.end(), 0.0F);
    for (std::size_t i = 0; i < tap.weights.size(); ++i) {
      const float* row = rows.data() + (tap.first + i) * stride;
      for (std::size_t k = 0; k < stride; ++k) sums[k] += tap.weights[i] * row[k];
    }
    Sample* written = out + std::size_t{y} * stride;
    for (std::size_t k = 0; k < stride; ++k)
      written[k] = static_cast<Sample>(std::clamp(std::round(sums[k]), 0.0F, kMax));
  }
}

// A 5000 x 2 picture has factor 0.072; its height rounds to 0 and is lifted to 1.
std::uint32_t scaled_side(std::uint32_t side, double factor) {
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(side * factor)));
}

}  // namespace

// For 1920 x 1080 the box height is 202 (202.5 cut). The width allows a factor of 0.1875, the
// height 202 / 1080 = 0.18704; the smaller one wins, so the width becomes 359.1, rounded to 359.
PictureSize thumbnail_size(std::uint32_t width, std::uint32_t height) {
  // 64-bit arithmetic, because height * 360 can exceed 32 bits.
  const std::int64_t box_height =
      std::max<std::int64_t>(1, std::int64_t{height} * kThumbnailWidth / std::max<std::int64_t>(1, width));
  double factor = static_cast<double>(kThumbnailWidth) / width;
  const double by_height = static_cast<double>(box_height) / height;
  if (std::isnan(factor) || by_height < factor) factor = by_height;
  return {scaled_side(width, factor), scaled_side(height, factor)};
}

PngPicture resample_picture(const PngPicture& source, PictureSize size) {
  PngPicture target;
  target.width = size.width;
  target.height = size.height;
  target.format = source.format;
  target.channels = source.channels;
  target.sample_bytes = source.sample_bytes;
  target.samples.resize(std::size_t{size.width} * size.height * source.channels * source.sample_bytes);
  // A source without pixels gives taps nothing to take; the target stays filled with zeros.
  if (source.width == 0 || source.height == 0) return target;
  if (source.sample_bytes == 2)
    resample_samples<std::uint16_t>(source, target);
  else
    resample_samples<std::uint8_t>(source, target);
  return target;
}

}  // namespace tesk::content::shots
