/*
 * Decides whether a manifest file can be taken from a cache of jars named by their digest. The
 * cache path is derived from the digest alone, so equal content under different manifest paths
 * shares one entry. A hit needs an eligible file, an accepted path and matching content, tested in
 * that order.
 */
#include "game/channel_jars.h"

#include <algorithm>

#include "game/directory.h"

namespace tesk::game {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_channel_jar(const ManifestFile& file) {
  constexpr std::string_view kJar = ".jar";
  if (file.path.size() < kJar.size()) return false;
  const std::string_view tail = std::string_view(file.path).substr(file.path.size() - kJar.size());
  if (!std::ranges::equal(tail, kJar, [](char a, char b) { return lower(a) == b; })) return false;
  // The digest becomes a file name in channel_jar_path; admitting hex digits only keeps separators
  // and dots out of it.
  return file.sha256.size() == 64 && std::ranges::all_of(file.sha256, [](char c) {
           return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f');
         });
}

std::filesystem::path channel_jar_path(const std::filesystem::path& root, std::string_view sha256) {
  std::string name(sha256);
  std::ranges::transform(name, name.begin(), lower);
  return root / ".launcher" / "channel-jars" / name;
}

bool channel_jar_ready(const std::filesystem::path& root, const ManifestFile& file, const FileHasher& hasher) {
  if (!is_channel_jar(file)) return false;
  const auto cached = channel_jar_path(root, file.sha256);
  if (!guard_game_path(root, cached)) return false;
  return file_content_matches(cached, file.sha256, file.size, hasher);
}

}  // namespace tesk::game
