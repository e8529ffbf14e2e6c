// The file check on the shared benchmark tree, beside the reference tools:
// the stamped quick check with nothing changed vs `find -printf` (it must read
// no content), and the full check vs parallel sha256sum and openssl (each on
// six processes at a time) and vs its floor: every file read and hashed on the
// check's own workers with nothing else done.
// The stamped check is also timed as a whole process (this program with
// --stamped-once), beside find as a whole process.
// Usage: tesk_bench_check DIR   (DIR made by make-game-tree, DIR.index.tsv beside it)
//        tesk_bench_check --stamped-once DIR

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/files.h"
#include "core/read_buffer.h"
#include "game/files/check.h"
#include "game/files/check_pool.h"
#include "game/files/stamps.h"
#include "game/install/installed_manifest.h"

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

void run_shell(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// The bare read and hash of one file through the worker's own buffer.
bool read_and_hash(const std::filesystem::path& path, std::span<char> buffer) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  ssize_t got = 0;
  while ((got = ::read(handle, buffer.data(), buffer.size())) > 0)
    EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(got));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  EVP_DigestFinal_ex(context, digest.data(), &length);
  EVP_MD_CTX_free(context);
  ::close(handle);
  return got == 0;
}

// The full check's floor: the same files on the same number of workers, each
// only read and hashed.
void read_and_hash_all(const std::filesystem::path& root, const std::vector<ManifestFile>& files) {
  std::atomic<bool> failed{false};
  const auto cancel = tesk::core::make_cancel_flag();
  (void)tesk::game::run_check_pool(files.size(), tesk::game::check_worker_count(), cancel, [&](std::size_t i) {
    thread_local const tesk::core::ReadBuffer buffer(std::size_t{128} << 10);
    if (!read_and_hash(root / files[i].path, buffer.span())) failed = true;
  });
  if (failed) std::fprintf(stderr, "the floor could not read every file\n");
}

}  // namespace

// One launch's quick check: the tree's index, the stamps, a look at every
// file, the stamps saved when they changed.
int stamped_once(const std::filesystem::path& root) {
  const auto files = tesk::bench::read_tree_index(root.string() + ".index.tsv", "http://127.0.0.1/");
  auto store = tesk::game::load_stamps(root);
  const auto results = tesk::game::check_with_stamps(
      files, [&](const ManifestFile& f) { return tesk::game::verify_with_stamp(root, store, f); }, {},
      tesk::core::make_cancel_flag());
  tesk::game::save_stamps(store, root, files);
  return results && tesk::game::collect_failed_paths(*results).empty() ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--stamped-once") return stamped_once(argv[2]);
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
  std::printf("load average %.1f\n", tesk::bench::load_average());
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
  const auto stamps_text = tesk::core::read_file(tesk::game::file_stamps_path(root)).value_or("");
  const double parse = tesk::bench::median_of(21, [&] {
    if (!tesk::game::parse_stamps(stamps_text)) std::fprintf(stderr, "file-stamps.json did not read\n");
  });
  std::printf("reading file-stamps.json:       %.4f s (%zu bytes)\n", parse, stamps_text.size());
  // A manifest of the tree, as the file host sends it and the receipt keeps it:
  // the quick reader every launch uses, beside the strict one it falls back on.
  fetched.manifest.version = "1.20.1";
  fetched.manifest.baseUrl = "http://127.0.0.1/";
  const std::string manifest_text = tesk::game::serialize_installed_manifest(fetched.manifest);
  const auto [quick_manifest, strict_manifest] = tesk::bench::paired_medians(
      21,
      [&] {
        if (!tesk::game::parse_manifest(manifest_text)) std::fprintf(stderr, "the manifest did not read\n");
      },
      [&] {
        if (!tesk::game::read_manifest_strictly(manifest_text)) std::fprintf(stderr, "the manifest did not read\n");
      });
  std::printf("reading the tree's manifest:    %.4f s (%zu bytes), strict reader alone %.4f s\n", quick_manifest,
              manifest_text.size(), strict_manifest);
  // Whole processes on both sides, each started through the shell.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto [stamped_process, find_stat] = tesk::bench::paired_medians(
      21, [&] { run_shell("'" + self + "' --stamped-once '" + root.string() + "'"); },
      [&] { run_shell("find '" + root.string() + "' -type f -printf '%s %T@\\n'"); });
  std::printf("stamped check, nothing changed: %.4f s in-process (%d content reads)\n", stamped, hasher.reads.load());
  std::printf("stamped check as a process:     %.4f s\n", stamped_process);
  std::printf("find -printf as a process:      %.4f s   ratio %.2fx (goal <= 1.0x)\n", find_stat,
              stamped_process / find_stat);

  const auto full_check = [&] {
    const auto report = tesk::game::check_files(root, fetched, {}, cancel);
    if (!report || report->ok != files.size()) std::fprintf(stderr, "full check found faults\n");
  };
  const auto [full, floor] = tesk::bench::paired_medians(9, full_check, [&] { read_and_hash_all(root, files); });
  // As many files to a process as the hashing reference, so both keep six processes busy.
  const std::string listing = "find '" + root.string() + "' -type f -print0 | xargs -0 -P6 -n 300 ";
  const auto [sha256sum, openssl] = tesk::bench::paired_medians(
      5, [&] { run_shell(listing + "sha256sum"); }, [&] { run_shell(listing + "openssl dgst -sha256"); });
  std::printf("full check:                     %.4f s (%.0f MB/s)\n", full, static_cast<double>(bytes) / 1e6 / full);
  std::printf("read and hash alone (floor):    %.4f s   ratio %.2fx (goal <= 1.3x)\n", floor, full / floor);
  std::printf("xargs -P6 -n 300 sha256sum:     %.4f s   ratio %.2fx (goal < 1)\n", sha256sum, full / sha256sum);
  std::printf("xargs -P6 -n 300 openssl dgst:  %.4f s   ratio %.2fx (goal <= 1.0x)\n", openssl, full / openssl);
  std::printf("load average %.1f\n", tesk::bench::load_average());
  return 0;
}
