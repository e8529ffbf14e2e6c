// The two writers of the channel-jar cache: the stash copies outgoing jars in,
// the restore copies a cached jar out to where the manifest wants it. Both go
// through a partial file that is verified before it takes its final name.

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/try.h"
#include "game/files/download.h"
#include "game/folder/directory.h"
#include "game/install/channel_jars.h"
#include "platform/output_file.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

template <class T>
using Expected = std::expected<T, GameError>;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

GameError io_failure(int code) { return GameError::io(std::error_code(code, std::generic_category())); }

bool cancelled(const core::CancelFlag& cancel) { return cancel && cancel->load(); }

// Copies the bytes of from into to, never writing through a link at to.
Expected<void> copy_bytes(const fs::path& from, const fs::path& to) {
  const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(from.c_str(), "rbe"));
  if (!in) return std::unexpected(io_failure(errno));
  std::setvbuf(in.get(), nullptr, _IONBF, 0);
  auto out = platform::OutputFile::open(to, platform::OutputFile::Mode::Truncate);
  if (!out) return std::unexpected(GameError::io(out.error()));
  std::vector<char> block(kHashBlockBytes);
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
    if (got > 0) {
      if (const auto error = out->write_all({block.data(), got})) return std::unexpected(GameError::io(error));
    }
    if (got < block.size()) break;
  }
  if (std::ferror(in.get()) != 0) return std::unexpected(io_failure(errno != 0 ? errno : EIO));
  if (const auto error = out->close()) return std::unexpected(GameError::io(error));
  return {};
}

struct VerifiedCopy {
  fs::path from;
  fs::path to;
  std::string_view sha256;
  std::uint64_t size = 0;
  bool executable = false;
};

// Copies into the partial file beside the destination and moves it over the
// destination only when size and digest are right: true then; false (and the
// partial file gone) when the copy turned out wrong.
Expected<bool> copy_verified(const fs::path& root, const VerifiedCopy& copy) {
  const fs::path partial = partial_download_path(copy.to, copy.sha256);
  TESK_TRY(guard_game_path(root, partial));
  TESK_TRY(copy_bytes(copy.from, partial));
  if (copy.executable) {
    if (const auto error = platform::make_executable(partial)) return std::unexpected(GameError::io(error));
  }
  auto matches = TESK_TRY(file_matches(partial, copy.sha256, copy.size));
  if (!matches) {
    std::error_code error;
    fs::remove(partial, error);
    if (error) return std::unexpected(GameError::io(error));
    return false;
  }
  TESK_TRY(guard_game_path(root, copy.to));
  TESK_TRY(move_into_place(partial, copy.to));
  return true;
}

Expected<void> create_parent(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(GameError::io(error));
  return {};
}

// One outgoing jar into the cache, unless it is there already or the
// installed copy is not the manifest's content.
Expected<void> stash_one(const fs::path& root, const ManifestFile& file, const fs::path& installed) {
  if (auto guarded = guard_game_path(root, installed); !guarded) return guarded;
  const fs::path cached = channel_jar_path(root, file.sha256);
  if (auto guarded = guard_game_path(root, cached); !guarded) return guarded;
  if (file_matches_quiet(cached, file.sha256, file.size)) return {};
  if (!file_matches_quiet(installed, file.sha256, file.size)) return {};
  if (auto created = create_parent(cached); !created) return created;
  if (auto guarded = guard_game_path(root, cached); !guarded) return guarded;
  TESK_TRY(copy_verified(root, {installed, cached, file.sha256, file.size, false}));
  return {};
}

}  // namespace

Expected<void> stash_channel_jars(const fs::path& root, const std::vector<ManifestFile>& old_files,
                                  const std::vector<ManifestFile>& new_files, const core::CancelFlag& cancel) {
  std::set<std::string> kept;
  for (const auto& file : new_files) kept.insert(channel_jar_name(file.sha256));
  for (const auto& file : old_files) {
    if (!is_channel_jar(file) || kept.contains(channel_jar_name(file.sha256))) continue;
    if (cancelled(cancel)) return std::unexpected(GameError::cancelled());
    auto installed = check_manifest_path(root, file.path);
    if (!installed) continue;
    if (auto stashed = stash_one(root, file, *installed); !stashed) return stashed;
  }
  return {};
}

Expected<bool> restore_from_channel_jar(const fs::path& root, const ManifestFile& file, const fs::path& target,
                                        const core::CancelFlag& cancel) {
  if (!is_channel_jar(file)) return false;
  const fs::path cached = channel_jar_path(root, file.sha256);
  TESK_TRY(guard_game_path(root, cached));
  if (!channel_jar_ready(root, file)) return false;
  if (cancelled(cancel)) return std::unexpected(GameError::cancelled());
  TESK_TRY(guard_game_path(root, target));
  TESK_TRY(create_parent(target));
  auto relative = TESK_TRY(manifest_relative_path(root, file.path));
  return copy_verified(root, {cached, target, file.sha256, file.size, runs_as_program(relative, file)});
}

}  // namespace tesk::game
