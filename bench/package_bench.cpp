// The full package install beside the reference tools: install_package_zip
// into an empty game folder (every entry extracted, verified and moved) vs
// `unzip -q` followed by `openssl dgst -sha256` of every file on six processes
// (we verify everything too),
// and a rerun with every file already in place (the hashing alone).
//
// The package is generated once and kept: 3,631 entries shaped like the shared
// benchmark tree (assets, library jars, a client jar), its sizes scaled to
// TESK_BENCH_PACKAGE_MB megabytes (default 64; 640 for the full-size tree).
// Most entries are random bytes stored as they are, like the compressed files
// of a real install; every fifth asset is text, deflated.
// Usage: tesk_bench_package [DIR] [--runs N]   (DIR keeps the package; default in the temp folder)

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/digest.h"
#include "game/files/download.h"
#include "game/install/bootstrap.h"

namespace {

namespace fs = std::filesystem;
using tesk::game::ManifestFile;

bool shell(const std::string& command) {
  const bool ok = std::system(command.c_str()) == 0;
  if (!ok) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return ok;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct Entry {
  std::string kind;
  std::uint64_t size = 0;
  bool text = false;
};

// The shape of the shared tree (make-game-tree), every size times scale.
std::vector<Entry> package_shape(double scale) {
  std::mt19937_64 random(20261221);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto sized = [&](double bits) { return std::max<std::uint64_t>(1, std::llround(std::exp2(bits) * scale)); };
  std::vector<Entry> out;
  for (int i = 0; i < 3570; ++i) {
    const double r = unit(random);
    const double bits = r < 0.86   ? 12 + 4 * unit(random)
                        : r < 0.99 ? 16 + 5.4 * std::pow(unit(random), 2)
                                   : 21.4 + 2.7 * unit(random);
    out.push_back({"assets", sized(bits), i % 5 == 0});
  }
  for (int i = 0; i < 60; ++i) out.push_back({"libraries", sized(16.6 + 5.4 * unit(random))});
  out.push_back({"minecraft", std::max<std::uint64_t>(1, std::llround(23'028'853 * scale))});
  return out;
}

std::string content_of(const Entry& entry, std::size_t index) {
  std::string out(entry.size, '\0');
  std::mt19937_64 random(index * 1'000'003 + 7);
  if (entry.text) {
    static constexpr std::string_view kWords[] = {"{\"block\":", "\"stone\",", "\"model\":", "[0,0,16],", "\n"};
    for (std::size_t at = 0; at < out.size();) {
      const auto word = kWords[random() % std::size(kWords)];
      const std::size_t n = std::min(word.size(), out.size() - at);
      out.replace(at, n, word.substr(0, n));
      at += n;
    }
  } else {
    for (std::size_t at = 0; at < out.size(); at += 8) {
      const std::uint64_t value = random();
      std::memcpy(out.data() + at, &value, std::min<std::size_t>(8, out.size() - at));
    }
  }
  return out;
}

// Writes the package and its manifest index (path, size, sha256) unless both are there.
bool make_package(const fs::path& zip_path, const fs::path& index_path, double scale) {
  if (fs::exists(zip_path) && fs::exists(index_path)) return true;
  std::fprintf(stderr, "generating %s ...\n", zip_path.c_str());
  const fs::path tree = zip_path.string() + ".tree";
  fs::remove_all(tree);
  int error = 0;
  zip_t* archive = zip_open((zip_path.string() + ".part").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  std::ofstream index(index_path.string() + ".part");
  const auto shape = package_shape(scale);
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const std::string content = content_of(shape[i], i);
    const std::string sha = tesk::core::sha256_hex(content);
    const std::string name = shape[i].kind == "assets"      ? "assets/objects/" + sha.substr(0, 2) + "/" + sha
                             : shape[i].kind == "libraries" ? "libraries/org/example/lib" + std::to_string(i) +
                                                                  "/1.0/lib" + std::to_string(i) + "-1.0.jar"
                                                            : "minecraft/client.jar";
    // Through files, so that the archive's contents need not all fit in memory at once.
    const fs::path file = tree / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
    const zip_int64_t at = source != nullptr ? zip_file_add(archive, name.c_str(), source, 0) : -1;
    if (at < 0) return false;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(at), shape[i].text ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 6);
    index << name << '\t' << content.size() << '\t' << sha << '\n';
  }
  const bool closed = zip_close(archive) == 0;
  if (!closed) zip_discard(archive);
  index.close();
  fs::remove_all(tree);
  if (!closed) return false;
  fs::rename(zip_path.string() + ".part", zip_path);
  fs::rename(index_path.string() + ".part", index_path);
  return true;
}

bool install(const fs::path& root, const fs::path& package, const std::vector<ManifestFile>& files) {
  const std::atomic<bool> stop{false};
  const auto result =
      tesk::game::install_package_zip(root, package, tesk::game::package_staging_path(package), files, {}, {}, stop);
  if (!result) std::fprintf(stderr, "install failed: %s\n", tesk::game::game_error_text(result.error()).c_str());
  return result.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = fs::temp_directory_path() / "tesk-package-bench";
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      dir = arg;
    }
  }
  const char* mb_text = std::getenv("TESK_BENCH_PACKAGE_MB");
  const double target_mb = mb_text != nullptr && std::atof(mb_text) > 0 ? std::atof(mb_text) : 64.0;
  std::uint64_t full_size = 0;
  for (const auto& entry : package_shape(1.0)) full_size += entry.size;
  const double scale = target_mb * 1e6 / static_cast<double>(full_size);

  fs::create_directories(dir);
  const std::string stem = "package-" + std::to_string(std::lround(target_mb)) + "mb";
  const fs::path package = dir / (stem + ".zip");
  const fs::path index = dir / (stem + ".index.tsv");
  if (!make_package(package, index, scale)) {
    std::fprintf(stderr, "could not generate the package\n");
    return 2;
  }
  const auto files = tesk::bench::read_tree_index(index, "files/");
  std::uint64_t payload = 0;
  for (const auto& file : files) payload += file.size;

  const fs::path root = dir / "game";
  const fs::path out = dir / "unzipped";
  // The reference extracts and then hashes on six processes, as the check's reference does.
  const std::string reference = "unzip -q " + quoted(package) + " -d " + quoted(out) + " && find " + quoted(out) +
                                " -type f -print0 | xargs -0 -P6 -n 300 openssl dgst -sha256 >/dev/null";
  std::vector<double> ours;
  std::vector<double> in_place;
  std::vector<double> unzip_hash;
  std::vector<double> unzip_only;
  bool ok = true;
  for (int run = 0; run < runs && ok; ++run) {
    fs::remove_all(root);
    // The package lies in the game folder's package folder, as a launch has it.
    const fs::path at = tesk::game::package_zip_path(root, std::string(64, '0'));
    fs::create_directories(at.parent_path());
    fs::create_hard_link(package, at);
    ours.push_back(tesk::bench::seconds_of([&] { ok = install(root, at, files) && ok; }));
    in_place.push_back(tesk::bench::seconds_of([&] { ok = install(root, at, files) && ok; }));

    fs::remove_all(out);
    unzip_hash.push_back(tesk::bench::seconds_of([&] { ok = shell(reference) && ok; }));
    fs::remove_all(out);
    unzip_only.push_back(
        tesk::bench::seconds_of([&] { ok = shell("unzip -q " + quoted(package) + " -d " + quoted(out)) && ok; }));
  }
  fs::remove_all(root);
  fs::remove_all(out);

  const double mb = static_cast<double>(payload) / 1e6;
  const double ours_s = tesk::bench::median(ours);
  const double reference_s = tesk::bench::median(unzip_hash);
  std::printf("package install: %zu files, %.0f MB (archive %.0f MB), warm page cache, median of %d runs, load %.1f\n",
              files.size(), mb, static_cast<double>(fs::file_size(package)) / 1e6, runs, tesk::bench::load_average());
  std::printf("  ours, empty game folder         %7.3f s  %6.0f MB/s\n", ours_s, mb / ours_s);
  std::printf("  ours, every file in place       %7.3f s  %6.0f MB/s  (hashing only)\n", tesk::bench::median(in_place),
              mb / tesk::bench::median(in_place));
  std::printf("  unzip -q + xargs -P6 openssl    %7.3f s  %6.0f MB/s\n", reference_s, mb / reference_s);
  std::printf("  unzip -q alone                  %7.3f s\n", tesk::bench::median(unzip_only));
  std::printf("  ratio ours / reference          %7.2f (goal <= 0.6)\n", ours_s / reference_s);
  if (!ok) std::fprintf(stderr, "some runs failed\n");
  return ok ? 0 : 1;
}
