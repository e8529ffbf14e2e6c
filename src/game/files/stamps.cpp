/*
 * Decides from size and times whether a game file can be accepted without hashing, and keeps the
 * stamps that decision rests on. verify_with_stamp reads the attributes, asks the store, and
 * hashes when no stamp vouches for them; a match renews the stamp and a mismatch drops it. Lookups
 * share the store's mutex, while put and erase hold it alone and raise changed_. save_stamps later
 * takes that flag to skip a needless write.
 */
#include "game/files/stamps.h"

#include "core/files.h"
#include "game/folder/directory.h"
#include "platform/file_status.h"

namespace tesk::game {
namespace {

// The digest is left out because a stamp fresh from disk has none. An unknown creation time equals
// only another unknown one.
bool same_times(const Stamp& a, const Stamp& b) {
  return a.size == b.size && a.modified == b.modified && a.created == b.created;
}

template <class Path>
std::optional<Stamp> stamp_of(const Path& path) {
  const auto status = platform::file_status(path);
  if (!status || status->type != platform::FileStatus::Type::Regular || !status->modified_ns) return std::nullopt;
  return Stamp{{}, status->size, *status->modified_ns, status->created_ns};
}

}  // namespace

std::optional<Stamp> StampStore::find(const std::string& path) const {
  const std::shared_lock lock(mutex_);
  const auto it = stamps_.find(path);
  if (it == stamps_.end()) return std::nullopt;
  return it->second;
}

bool StampStore::vouches_for(const std::string& path, const Stamp& read, std::string_view sha256) const {
  const std::shared_lock lock(mutex_);
  const auto it = stamps_.find(path);
  return it != stamps_.end() && same_times(it->second, read) && same_digest(it->second.sha256, sha256);
}

void StampStore::put(const std::string& path, const Stamp& stamp) {
  const std::scoped_lock lock(mutex_);
  // try_emplace leaves an existing stamp alone, so the old value can be compared first. That
  // comparison is exact: a digest differing in letter case alone is stored again, though
  // vouches_for would accept either.
  auto [it, inserted] = stamps_.try_emplace(path, stamp);
  if (!inserted) {
    if (it->second == stamp) return;  // byte-equal digest and equal times: nothing to write
    it->second = stamp;
  }
  changed_.store(true);
}

void StampStore::erase(const std::string& path) {
  const std::scoped_lock lock(mutex_);
  if (stamps_.erase(path) > 0) changed_.store(true);
}

// Leaves changed_ alone, since save_stamps has already taken the flag and writes the returned
// copy. Removal and copy share one lock, so no put can slip between them.
std::unordered_map<std::string, Stamp> StampStore::prune(const std::set<std::string, std::less<>>& keep) {
  const std::scoped_lock lock(mutex_);
  std::erase_if(stamps_, [&](const auto& entry) { return !keep.contains(entry.first); });
  return stamps_;
}

std::unordered_map<std::string, Stamp> StampStore::snapshot() const {
  const std::shared_lock lock(mutex_);
  return stamps_;
}

std::filesystem::path file_stamps_path(const std::filesystem::path& root) {
  return root / ".launcher" / "file-stamps.json";
}

StampStore load_stamps(const std::filesystem::path& root) {
  const auto text = core::read_file(file_stamps_path(root));
  if (!text) return {};
  auto stamps = parse_owned_stamps(std::move(*text));
  if (!stamps) return {};
  return StampStore(std::move(*stamps));
}

void save_stamps(StampStore& store, const std::filesystem::path& root, const std::vector<ManifestFile>& files) {
  // The flag is taken before the copy is made, so a put that arrives later raises it again and the
  // next save writes that stamp.
  if (!store.take_changed()) return;
  std::set<std::string, std::less<>> keep;
  for (const auto& file : files) keep.insert(file.path);
  const auto copy = store.prune(keep);
  (void)core::write_atomic(file_stamps_path(root), serialize_stamps(copy));  // a cache: a lost write costs hashing
}

std::optional<Stamp> read_file_stamp(const std::filesystem::path& path) { return stamp_of(path); }

void remember_stamp(StampStore& store, const ManifestFile& file, const Stamp& read) {
  store.put(file.path, Stamp{file.sha256, read.size, read.modified, read.created});
}

void forget_stamp(StampStore& store, const std::string& path) { store.erase(path); }

std::pair<std::string, bool> verify_with_stamp(const std::filesystem::path& root, StampStore& store,
                                               const ManifestFile& file, const FileHasher& hasher) {
  // A trusted file costs one look at its attributes and one lookup: no path object.
  auto text = check_manifest_path_text(root, file.path);
  if (!text) return {file.path, false};  // its stamp is neither used nor removed

  const auto before = stamp_of(text->c_str());
  if (before && before->size == file.size && store.vouches_for(file.path, *before, file.sha256))
    return {file.path, true};

  const std::filesystem::path resolved(std::move(*text));
  if (!file_content_matches(resolved, file.sha256, file.size, hasher)) {
    forget_stamp(store, file.path);
    return {file.path, false};
  }
  // A file that changed while it was hashed matched, but must be hashed again next time.
  const auto after = read_file_stamp(resolved);
  // Equal attributes on both sides of the hash tie the digest to this size and these times. If
  // modified was 100 before and 200 after, the stamp is dropped but the result is still true.
  if (before && after && same_times(*before, *after) && before->size == file.size) {
    remember_stamp(store, file, *after);
  } else {
    forget_stamp(store, file.path);
  }
  return {file.path, true};
}

void record_stamp(StampStore& store, const ManifestFile& file, const std::filesystem::path& resolved) {
  const auto stamp = read_file_stamp(resolved);
  // Nothing is hashed here, so the caller must have verified the content; size is the one check
  // left.
  if (!stamp || stamp->size != file.size) {
    forget_stamp(store, file.path);
    return;
  }
  remember_stamp(store, file, *stamp);
}

std::set<std::string> collect_failed_paths(const std::vector<std::pair<std::string, bool>>& results) {
  std::set<std::string> failed;
  for (const auto& [path, ok] : results)
    if (!ok) failed.insert(path);
  return failed;
}

}  // namespace tesk::game
