// The file check on the shared benchmark tree, beside the reference tools:
// the stamped quick check with nothing changed vs `find -printf` (it must read
// no content), and the full check vs parallel sha256sum and openssl.
// Usage: tesk_bench_check DIR   (DIR made by make-game-tree, DIR.index.tsv beside it)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "game/files/check.h"
#include "game/files/stamps.h"

namespace {

using tesk::game::ManifestFile;

class CountingHasher final : public tesk::game::FileHasher {
 public:
  std::expected<std::string, std::error_code> sha256(const std::filesystem::path& path) const override {
    reads.fetch_add(1);
    return tesk::game::system_file_hasher().sha256(path);
  }
  mutable std::atomic<int> reads{0};
};

double shell_median(int runs, const std::string& command) {
  return tesk::bench::median_of(runs, [&] {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  tesk::game::FetchedManifest fetched;
  fetched.manifest.files = tesk::bench::read_tree_index(root.string() + ".index.tsv", "http://127.0.0.1/");
  const auto& files = fetched.manifest.files;
  std::uint64_t bytes = 0;
  for (const auto& f : files) bytes += f.size;
  std::printf("tree: %zu files, %.0f MB, %u check workers\n", files.size(), static_cast<double>(bytes) / 1e6,
              tesk::game::check_worker_count());

  const auto cancel = tesk::core::make_cancel_flag();
  CountingHasher hasher;
  auto quick_check = [&] {
    auto store = tesk::game::load_stamps(root);
    auto results = tesk::game::check_with_stamps(
        files, [&](const ManifestFile& f) { return tesk::game::verify_with_stamp(root, store, f, hasher); }, {},
        cancel);
    if (!results || !tesk::game::collect_failed_paths(*results).empty()) std::fprintf(stderr, "quick check failed\n");
    tesk::game::save_stamps(store, root, files);
  };
  quick_check();  // stamps every file once
  hasher.reads = 0;
  const double stamped = tesk::bench::median_of(9, quick_check);
  const double find_stat = shell_median(9, "find '" + root.string() + "' -type f -printf '%s %T@\\n'");
  std::printf("stamped check, nothing changed: %.4f s (%d content reads)\n", stamped, hasher.reads.load());
  std::printf("find -printf:                   %.4f s   ratio %.2fx (goal <= 1.5x)\n", find_stat, stamped / find_stat);

  const double full = tesk::bench::median_of(5, [&] {
    const auto report = tesk::game::check_files(root, fetched, {}, cancel);
    if (!report || report->ok != files.size()) std::fprintf(stderr, "full check found faults\n");
  });
  const std::string listing = "find '" + root.string() + "' -type f -print0 | xargs -0 -P6 ";
  const double sha256sum = shell_median(3, listing + "sha256sum");
  const double openssl = shell_median(5, listing + "-n 300 openssl dgst -sha256");
  std::printf("full check:                     %.4f s (%.0f MB/s)\n", full, static_cast<double>(bytes) / 1e6 / full);
  std::printf("xargs -P6 sha256sum:            %.4f s   ratio %.2fx (goal < 1)\n", sha256sum, full / sha256sum);
  std::printf("xargs -P6 -n 300 openssl dgst:  %.4f s   ratio %.2fx\n", openssl, full / openssl);
  return 0;
}
