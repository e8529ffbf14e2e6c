// Thumbnails of 100 RGB screenshots of 1920 x 1080 (made once into
// DATA/shots-rgb): our decode, resampler and encode, beside ImageMagick's
// `convert -thumbnail 360x` of the same files, one process a file (so partly
// its start-up), and `mogrify -thumbnail 360x` of them all in one process.
// Runs are taken in turn.
// Usage: tesk_bench_thumbnails DATA

#include <png.h>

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

// The list from screenshots() holds this many files, but mogrify takes every PNG in the folder, so
// after lowering the count the folder must be emptied for the runs to do equal work.
constexpr int kShots = 100;
// Debian's ImageMagick 6 under its own names.
constexpr const char* kConvert = "/usr/bin/convert-im6.q16";
constexpr const char* kMogrify = "/usr/bin/mogrify-im6.q16";

// A picture with smooth areas and noise, so it compresses like a game frame.
std::string screenshot(unsigned seed) {
  content::shots::PngPicture picture{1920, 1080, PNG_FORMAT_RGB, 3, 1, {}};
  picture.samples.resize(std::size_t{1920} * 1080 * 3);
  // The seed fixes the noise, so a picture comes out the same on each machine. Seeds 0 and 1 start
  // this engine in the same state, and those two pictures differ only in their gradients.
  std::minstd_rand noise(seed);
  for (std::uint32_t y = 0; y < 1080; ++y)
    for (std::uint32_t x = 0; x < 1920; ++x) {
      // Rows follow each other without padding, three bytes a pixel: x = 2, y = 1 starts at (1920
      // + 2) * 3 = 5766.
      auto* pixel = &picture.samples[(std::size_t{y} * 1920 + x) * 3];
      // The cast wraps at 256: seed 99 at x = 1919 gives 2612 / 8 = 326, stored as 70, so later
      // pictures have a hard edge in the gradient.
      pixel[0] = static_cast<std::uint8_t>((x + seed * 7) / 8);
      pixel[1] = static_cast<std::uint8_t>((y + seed * 3) / 5);
      // Squares of 40 pixels alternate between 0 and 120, and noise adds 0 to 15, so the sum stays
      // at or below 135 and never wraps.
      pixel[2] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2) * 120 + noise() % 16);
    }
  return *content::shots::encode_png_picture(picture);
}

std::vector<fs::path> screenshots(const fs::path& folder) {
  std::vector<fs::path> files;
  fs::create_directories(folder);
  for (int i = 0; i < kShots; ++i) {
    const fs::path file = folder / ("shot-" + std::to_string(i) + ".png");
    // A file that exists is kept as it is, so a change to screenshot() shows only once the old
    // files are deleted.
    if (!fs::exists(file)) (void)core::write_atomic(file, screenshot(static_cast<unsigned>(i)));
    files.push_back(file);
  }
  return files;
}

// Reading and writing the files count in the time, as they do for the ImageMagick runs.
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
    // A failed command ends the bench, since its short run would otherwise pass for a fast one.
    if (std::system(command.c_str()) != 0) std::exit(1);
  }
}

void theirs_in_one_process(const fs::path& shots, const fs::path& out) {
  // The pattern stands outside the quotes so that the shell expands it. Without -path, mogrify
  // would overwrite the screenshots themselves.
  const std::string command =
      std::string(kMogrify) + " -path '" + out.string() + "' -thumbnail 360x '" + shots.string() + "'/*.png";
  if (std::system(command.c_str()) != 0) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tesk_bench_thumbnails DATA\n");
    return 2;
  }
  const fs::path data = argv[1];
  const fs::path shots = data / "shots-rgb";
  const auto files = screenshots(shots);
  const fs::path out_ours = data / "thumbs-ours";
  const fs::path out_theirs = data / "thumbs-convert";
  const fs::path out_mogrify = data / "thumbs-mogrify";
  for (const auto& out : {out_ours, out_theirs, out_mogrify}) fs::create_directories(out);
  if (!fs::exists(kConvert) || !fs::exists(kMogrify)) {
    std::printf("thumbnails of %d screenshots: ours %.2f s (no ImageMagick to compare with)\n", kShots,
                bench::median_of(3, [&] { ours(files, out_ours); }));
    return 0;
  }
  const auto [ours_s, convert_s] = bench::paired_medians(
      3, [&] { ours(files, out_ours); }, [&] { theirs(files, out_theirs); });
  // Ours is timed afresh beside mogrify, so each ratio compares runs taken in turn under the same
  // load.
  const auto [ours_again, mogrify_s] = bench::paired_medians(
      3, [&] { ours(files, out_ours); }, [&] { theirs_in_one_process(shots, out_mogrify); });
  std::printf("thumbnails of %d RGB screenshots of 1920x1080, medians of 3, load average %.1f\n", kShots,
              bench::load_average());
  std::printf("  ours                                        %6.2f s\n", ours_s);
  std::printf("  convert -thumbnail 360x, a process a file   %6.2f s   ratio ours/it %.2f\n", convert_s,
              ours_s / convert_s);
  // This ratio uses the second timing of ours, so it can differ from the printed ours divided by
  // this line's seconds. Below 1 means ours is faster.
  std::printf("  mogrify -thumbnail 360x, one process        %6.2f s   ratio ours/it %.2f\n", mogrify_s,
              ours_again / mogrify_s);
  return 0;
}
