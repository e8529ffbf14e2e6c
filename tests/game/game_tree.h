/*
 * Builds input for tests that verify a folder: write_game_tree takes each entry's size and SHA-256
 * from the very bytes it writes, so a fresh tree matches its manifest. CountingHasher forwards to
 * the system hasher and tallies the calls by path, and reset lets a test count one pass at a time.
 */
#pragma once
// A game folder with real files and the manifest that describes them, and a
// hasher that counts which files had their content read.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/digest.h"
#include "game/files/file_hasher.h"
#include "game/files/manifest.h"
#include "support/temp_dir.h"

namespace tesk::test {

inline std::vector<game::ManifestFile> write_game_tree(const std::filesystem::path& root, int count) {
  std::vector<game::ManifestFile> files;
  // For i = 100 the remainder 1 picks assets, giving assets/objects/a2/file100.bin. The content
  // includes the path, so no two files are alike even where the padding is the same.
  for (int i = 0; i < count; ++i) {
    const std::string path = (i % 3 == 0   ? "libraries/lib"
                              : i % 3 == 1 ? "assets/objects/a"
                                           : "minecraft/m") +
                             std::to_string(i / 50) + "/file" + std::to_string(i) + ".bin";
    const std::string content = "content of " + path + std::string(static_cast<std::size_t>(i % 17) * 31, 'x');
    write_file(root / path, content);
    files.push_back({path, "http://127.0.0.1:1/" + path, core::sha256_hex(content), content.size(), {}, false});
  }
  return files;
}

class CountingHasher final : public game::FileHasher {
 public:
  // The lock ends before the hashing, so several threads can hash at once. The count goes up
  // first, so a read that fails is counted too.
  std::expected<std::string, std::error_code> sha256(const std::filesystem::path& path) const override {
    {
      const std::scoped_lock lock(mutex_);
      ++reads_[path.string()];
    }
    return game::system_file_hasher().sha256(path);
  }
  [[nodiscard]] std::map<std::string, int> reads() const {
    const std::scoped_lock lock(mutex_);
    return reads_;
  }
  void reset() {
    const std::scoped_lock lock(mutex_);
    reads_.clear();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::map<std::string, int> reads_;
};

}  // namespace tesk::test
