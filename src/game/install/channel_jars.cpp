/*
 * Names the cached jars by digest, tells whether one can stand in for a download, and clears out
 * those no longer wanted. channel_jar_name supplies both the file name of an entry and the key in
 * the pruning set, so digests that differ only in letter case meet in one entry. A cached file
 * counts as ready only after its content has been checked, and pruning removes only names shaped
 * like a digest.
 */
#include "game/install/channel_jars.h"

#include <algorithm>
#include <set>
#include <string>

#include "core/ascii.h"
#include "game/folder/directory.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

// Upper-case digits fail here, so a digest from a manifest has to go through channel_jar_name
// first.
bool is_lower_hex_digest(std::string_view name) {
  return name.size() == 64 && std::ranges::all_of(name, core::is_lower_hex_digit);
}

bool is_channel(const Manifest& manifest, std::string_view name) { return manifest.channel == name; }

// The digests of the jars among the files, as the cache names them.
void add_jar_names(const std::vector<ManifestFile>& files, std::set<std::string>& names) {
  for (const auto& file : files)
    if (is_channel_jar(file)) names.insert(channel_jar_name(file.sha256));
}

}  // namespace

// Both directions count. Two manifests of the same channel, or one with any other channel name,
// give false.
bool channel_switched(const Manifest& a, const Manifest& b) {
  if (!a.channel || !b.channel) return false;
  return (is_channel(a, kBetaRuntimeChannel) && is_channel(b, kStableRuntimeChannel)) ||
         (is_channel(a, kStableRuntimeChannel) && is_channel(b, kBetaRuntimeChannel));
}

bool is_channel_jar(const ManifestFile& file) {
  constexpr std::string_view kJar = ".jar";
  if (file.path.size() < kJar.size()) return false;
  const std::string_view tail = std::string_view(file.path).substr(file.path.size() - kJar.size());
  // Only the path's character is lowered, so kJar itself must stay in lower case; "mods/A.JAR"
  // passes.
  if (!std::ranges::equal(tail, kJar, [](char a, char b) { return core::to_lower_ascii(a) == b; })) return false;
  return is_lower_hex_digest(channel_jar_name(file.sha256));
}

std::string channel_jar_name(std::string_view sha256) { return core::lowered_ascii(sha256); }

fs::path channel_jar_path(const fs::path& root, std::string_view sha256) {
  return root / ".launcher" / "channel-jars" / channel_jar_name(sha256);
}

bool channel_jar_ready(const fs::path& root, const ManifestFile& file, const FileHasher& hasher) {
  if (!is_channel_jar(file)) return false;
  const auto cached = channel_jar_path(root, file.sha256);
  // The guard comes before the hashing, so a refused path is not read.
  if (!guard_game_path(root, cached)) return false;
  return file_content_matches(cached, file.sha256, file.size, hasher);
}

void prune_channel_jars(const fs::path& root, const std::vector<ManifestFile>& old_files,
                        const std::vector<ManifestFile>& new_files) {
  // The name "probe" only serves to test the folders on the way to the cache.
  const fs::path folder = channel_jar_path(root, "probe").parent_path();
  const auto state = classify_game_path(root, folder / "probe");
  if (!state || *state == PathState::Redirected || *state == PathState::Blocked) return;

  // Jars of both lists stay, which lets a switch back find the outgoing channel's jars.
  std::set<std::string> keep;
  add_jar_names(old_files, keep);
  add_jar_names(new_files, keep);

  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return;
    const fs::path& path = entries->path();
    const std::string name = path.filename().string();
    // Other names, such as those of partial files with anything added to the digest, are left
    // alone.
    if (!is_lower_hex_digest(name) || keep.contains(name)) continue;
    std::error_code status_error;
    // symlink_status looks at the entry itself, so a link is recognised and skipped rather than
    // judged by its target.
    const auto status = fs::symlink_status(path, status_error);
    if (status_error || fs::is_directory(status) || fs::is_symlink(status)) continue;
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

}  // namespace tesk::game
