// Thumbnails of 100 screenshots of 1920 x 1080 (made once into DATA/shots):
// our decode, resampler and encode, beside ImageMagick's
// `convert -thumbnail 360x` of the same files, one file after another.
// Usage: tesk_bench_thumbnails DATA

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "content/shots/png_picture.h"
#include "content/shots/resample.h"
#include "content/shots/thumbnail.h"
#include "core/files.h"

namespace {

namespace fs = std::filesystem;
using namespace tesk;

constexpr int kShots = 100;
// Debian's ImageMagick 6 under its own name.
constexpr const char* kConvert = "/usr/bin/convert-im6.q16";

// A picture with smooth areas and noise, so it compresses like a game frame.
std::string screenshot(unsigned seed) {
  content::shots::PngPicture picture{1920, 1080, 1 /* RGB */, 3, 1, {}};
  picture.samples.resize(std::size_t{1920} * 1080 * 3);
  std::minstd_rand noise(seed);
  for (std::uint32_t y = 0; y < 1080; ++y)
    for (std::uint32_t x = 0; x < 1920; ++x) {
      auto* pixel = &picture.samples[(std::size_t{y} * 1920 + x) * 3];
      pixel[0] = static_cast<std::uint8_t>((x + seed * 7) / 8);
      pixel[1] = static_cast<std::uint8_t>((y + seed * 3) / 5);
      pixel[2] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2) * 120 + noise() % 16);
    }
  return *content::shots::encode_png_picture(picture);
}

std::vector<fs::path> screenshots(const fs::path& folder) {
  std::vector<fs::path> files;
  fs::create_directories(folder);
  for (int i = 0; i < kShots; ++i) {
    const fs::path file = folder / ("shot-" + std::to_string(i) + ".png");
    if (!fs::exists(file)) (void)core::write_atomic(file, screenshot(static_cast<unsigned>(i)));
    files.push_back(file);
  }
  return files;
}

void ours(const std::vector<fs::path>& files, const fs::path& out) {
  for (const auto& file : files) {
    const auto bytes = core::read_file(file);
    const auto picture = content::shots::decode_png_picture(*bytes, content::shots::kMaxDecodedPicture);
    const auto reduced =
        content::shots::resample_picture(*picture, content::shots::thumbnail_size(picture->width, picture->height));
    (void)core::write_atomic(out / file.filename(), *content::shots::encode_png_picture(reduced));
  }
}

void theirs(const std::vector<fs::path>& files, const fs::path& out) {
  for (const auto& file : files) {
    const std::string command =
        std::string(kConvert) + " '" + file.string() + "' -thumbnail 360x '" + (out / file.filename()).string() + "'";
    if (std::system(command.c_str()) != 0) std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tesk_bench_thumbnails DATA\n");
    return 2;
  }
  const fs::path data = argv[1];
  const auto files = screenshots(data / "shots");
  const fs::path out_ours = data / "thumbs-ours";
  const fs::path out_theirs = data / "thumbs-convert";
  fs::create_directories(out_ours);
  fs::create_directories(out_theirs);
  const double ours_s = bench::median_of(3, [&] { ours(files, out_ours); });
  if (!fs::exists(kConvert)) {
    std::printf("thumbnails of %d screenshots: ours %.2f s (no %s to compare with)\n", kShots, ours_s, kConvert);
    return 0;
  }
  const double theirs_s = bench::median_of(3, [&] { theirs(files, out_theirs); });
  std::printf(
      "thumbnails of %d screenshots of 1920x1080, median of 3: ours %.2f s, convert -thumbnail 360x %.2f s, ratio "
      "%.2f\n",
      kShots, ours_s, theirs_s, ours_s / theirs_s);
  return 0;
}
