// SHA-256 of one large file through our streaming helper, beside coreutils'
// sha256sum and OpenSSL's command-line tool on the same file, as ratios.
//
//   tesk_bench_sha256 [--size-mb N] [--file PATH] [benchmark flags]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/digest.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  std::size_t size_mb = 1024;
  fs::path file;
};

Options take_options(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size-mb" && i + 1 < argc)
      options.size_mb = std::stoul(argv[++i]);
    else if (arg == "--file" && i + 1 < argc)
      options.file = argv[++i];
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Runs a reference command three times; answers the median wall time and the
// first word of its output (the digest).
std::pair<double, std::string> time_command(const std::string& command) {
  std::vector<double> seconds;
  std::string digest;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {0.0, ""};
    std::array<char, 512> line{};
    std::string output;
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) output += line.data();
    if (pclose(pipe) != 0) return {0.0, ""};
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // "sha256sum" prints "<digest>  <file>", "openssl dgst -r" prints "<digest> *<file>".
    digest = output.substr(0, output.find_first_of(" \n"));
  }
  return {median(seconds), digest};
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

  std::vector<double> ours;
  std::string our_digest;
  benchmark::RegisterBenchmark("sha256_file_hex",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   const auto start = Clock::now();
                                   auto digest = tesk::core::sha256_file_hex(options.file);
                                   ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                                   if (!digest) {
                                     state.SkipWithError("cannot read the file");
                                     return;
                                   }
                                   our_digest = *digest;
                                   benchmark::DoNotOptimize(our_digest);
                                 }
                                 state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                                         static_cast<std::int64_t>(fs::file_size(options.file)));
                               })
      ->Iterations(3)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double our_seconds = median(ours);
  const auto [sha256sum_seconds, sha256sum_digest] = time_command("sha256sum '" + options.file.string() + "'");
  const auto [openssl_seconds, openssl_digest] =
      time_command("openssl dgst -sha256 -r '" + options.file.string() + "'");

  std::printf("\nSHA-256 of %.0f MiB (median of 3 runs, warm cache)\n", mebibytes);
  std::printf("  %-24s %8.3f s  %7.0f MiB/s\n", "ours (sha256_file_hex)", our_seconds, mebibytes / our_seconds);
  int status = 0;
  for (const auto& [name, seconds, digest] : {std::tuple{"sha256sum", sha256sum_seconds, sha256sum_digest},
                                              std::tuple{"openssl dgst -sha256", openssl_seconds, openssl_digest}}) {
    if (seconds <= 0.0) {
      std::printf("  %-24s not available\n", name);
      continue;
    }
    std::printf("  %-24s %8.3f s  %7.0f MiB/s   ours is %.2fx its speed%s\n", name, seconds, mebibytes / seconds,
                seconds / our_seconds, digest == our_digest ? "" : "  (DIGEST DIFFERS)");
    if (digest != our_digest) status = 1;
  }
  if (made_here) fs::remove(options.file);
  return status;
}
