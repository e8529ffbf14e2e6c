// pack_list over 200 ZIP packs beside two readings of each pack's pack.mcmeta
// and pack.png: `unzip -p` (two processes a pack, so mostly their start-up) and
// Python's zipfile reading every pack in one process. Our listing reads the
// same two entries of every archive (and base64-encodes the icon) in one
// process. Runs are taken in turn.
//
// Each pack holds pack.mcmeta, a 256 x 256 RGBA pack.png of noise (stored, as
// PNGs are already compressed) and 60 small deflated textures, so the central
// directory is not trivially short.
// Usage: tesk_bench_pack_list [DIR] [--runs N]   (DIR keeps the packs; default in the temp folder)

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "content/packs/pack_list.h"
#include "support/png_maker.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPacks = 200;

std::string noise_png(std::mt19937& random, std::uint32_t side) {
  return tesk::test::rgba_png(side, side, [&](std::uint32_t, std::uint32_t) { return random() & 0x3F3F3F3Fu; });
}

bool make_pack(const fs::path& path, std::mt19937& random, int number) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  std::vector<std::string> held;
  held.reserve(62);
  const auto add = [&](const std::string& name, std::string bytes, bool store) {
    const std::string& kept = held.emplace_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(archive, kept.data(), kept.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (store && index >= 0) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  };
  add("pack.mcmeta",
      "{\"pack\":{\"pack_format\":1,\"description\":{\"text\":\"Bench pack " + std::to_string(number) +
          "\",\"color\":\"gold\",\"extra\":[{\"text\":\" 16x\",\"color\":\"gray\"}]}}}",
      false);
  add("pack.png", noise_png(random, 256), true);
  for (int n = 0; n < 60; ++n)
    add("assets/minecraft/textures/blocks/texture_" + std::to_string(n) + ".png",
        std::string(700, static_cast<char>(n)), false);
  return zip_close(archive) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = fs::temp_directory_path() / "tesk-bench-packs";
  int runs = 5;
  for (int at = 1; at < argc; ++at) {
    const std::string arg = argv[at];
    if (arg == "--runs" && at + 1 < argc) {
      runs = std::atoi(argv[++at]);
    } else {
      dir = arg;
    }
  }
  const fs::path working = dir / "game";
  const fs::path packs = working / "resourcepacks";
  if (!fs::exists(packs / ("pack" + std::to_string(kPacks - 1) + ".zip"))) {
    fs::create_directories(packs);
    std::mt19937 random(7);
    for (int n = 0; n < kPacks; ++n)
      if (!make_pack(packs / ("pack" + std::to_string(n) + ".zip"), random, n)) return 1;
  }

  std::size_t listed = 0;
  const auto list = [&] { listed = tesk::content::packs::list_resource_packs(working).size(); };
  const auto run = [](const std::string& command, const char* name) {
    return [command, name] {
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "%s failed\n", name);
    };
  };
  const std::string in_packs = "cd '" + packs.string() + "' && ";
  const auto [ours, unzip] = tesk::bench::paired_medians(
      runs, list,
      run(in_packs +
              "for f in *.zip; do unzip -p \"$f\" pack.mcmeta >/dev/null; unzip -p \"$f\" pack.png >/dev/null; done",
          "unzip"));
  const auto [ours_again, python] = tesk::bench::paired_medians(
      runs, list,
      run(in_packs + "/usr/bin/python3 -c 'import glob, zipfile\n"
                     "for name in sorted(glob.glob(\"*.zip\")):\n"
                     "  with zipfile.ZipFile(name) as pack: pack.read(\"pack.mcmeta\"); pack.read(\"pack.png\")'",
          "python3 zipfile"));
  std::printf("pack_list over %d ZIP packs (%zu listed), medians of %d runs, load average %.1f\n", kPacks, listed, runs,
              tesk::bench::load_average());
  std::printf("  ours                                          %7.1f ms\n", ours * 1000);
  std::printf("  unzip -p of pack.mcmeta and pack.png of each  %7.1f ms   ratio ours/it %.2f\n", unzip * 1000,
              ours / unzip);
  std::printf("  python3 zipfile, one process                  %7.1f ms   ratio ours/it %.2f\n", python * 1000,
              ours_again / python);
  return listed == static_cast<std::size_t>(kPacks) ? 0 : 1;
}
