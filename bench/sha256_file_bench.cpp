// SHA-256 of one large file through our streaming helper, beside OpenSSL's
// command-line tool (the bar) and coreutils' sha256sum on the same file, taken
// in turn so that the machine's load weighs on both sides alike. Ratios are
// our time over theirs: below 1 is faster.
//
//   tesk_bench_sha256 [--size-mb N] [--file PATH] [--runs N]

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/digest.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::size_t size_mb = 1024;
  fs::path file;
  int runs = 7;
};

Options take_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--size-mb")
      options.size_mb = std::stoul(argv[i + 1]);
    else if (arg == "--file")
      options.file = argv[i + 1];
    else if (arg == "--runs")
      options.runs = std::max(1, std::atoi(argv[i + 1]));
  }
  return options;
}

void write_sample(const fs::path& path, std::size_t size_mb) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  for (std::size_t i = 0; i < size_mb; ++i) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
}

// Runs a reference command; answers the first word of its output (the digest),
// empty when it failed.
std::string digest_of_command(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::array<char, 512> line{};
  std::string output;
  while (std::fgets(line.data(), line.size(), pipe) != nullptr) output += line.data();
  if (pclose(pipe) != 0) return "";
  // "sha256sum" prints "<digest>  <file>", "openssl dgst -r" prints "<digest> *<file>".
  return output.substr(0, output.find_first_of(" \n"));
}

}  // namespace

int main(int argc, char** argv) {
  Options options = take_options(argc, argv);
  const bool made_here = options.file.empty();
  if (made_here) {
    options.file = fs::temp_directory_path() / ("tesk-bench-sha256-" + std::to_string(options.size_mb) + "mb.bin");
    if (!fs::exists(options.file) || fs::file_size(options.file) != options.size_mb * (1u << 20))
      write_sample(options.file, options.size_mb);
  }
  const double mebibytes = static_cast<double>(fs::file_size(options.file)) / (1 << 20);
  const std::string quoted = "'" + options.file.string() + "'";

  std::string ours_digest;
  std::string openssl_digest;
  std::string sha256sum_digest;
  const auto ours_run = [&] { ours_digest = tesk::core::sha256_file_hex(options.file).value_or(""); };
  ours_run();  // the file into the page cache
  const auto [ours, openssl] = tesk::bench::paired_medians(
      options.runs, ours_run, [&] { openssl_digest = digest_of_command("openssl dgst -sha256 -r " + quoted); });
  // About five times slower than either: fewer runs, beside ours again.
  const auto [ours_again, sha256sum] =
      tesk::bench::paired_medians(3, ours_run, [&] { sha256sum_digest = digest_of_command("sha256sum " + quoted); });

  std::printf("SHA-256 of %.0f MiB, warm page cache, medians of %d runs taken in turn, load average %.1f\n", mebibytes,
              options.runs, tesk::bench::load_average());
  std::printf("  %-24s %8.3f s  %7.0f MiB/s\n", "ours (sha256_file_hex)", ours, mebibytes / ours);
  int status = ours_digest.empty() ? 1 : 0;
  const struct {
    const char* name;
    double ours;
    double theirs;
    const std::string& digest;
    const char* goal;
  } references[] = {{"openssl dgst -sha256", ours, openssl, openssl_digest, " (goal <= 1.0x)"},
                    {"sha256sum", ours_again, sha256sum, sha256sum_digest, ""}};
  for (const auto& reference : references) {
    if (reference.digest.empty()) {
      std::printf("  %-24s not available\n", reference.name);
      continue;
    }
    const bool same = reference.digest == ours_digest;
    std::printf("  %-24s %8.3f s  %7.0f MiB/s   ratio ours/it %.2fx%s%s\n", reference.name, reference.theirs,
                mebibytes / reference.theirs, reference.ours / reference.theirs, reference.goal,
                same ? "" : "  (DIGEST DIFFERS)");
    if (!same) status = 1;
  }
  if (made_here) fs::remove(options.file);
  return status;
}
