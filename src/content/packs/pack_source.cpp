/*
 * Reads single files out of a resource pack that is either a directory on disk or an open ZIP
 * archive. A null archive pointer marks the directory form, and each query branches on it:
 * directory reads go through canonical paths, archive reads look the name up first and then unpack
 * that index. Failures come back as an empty optional, without a reason. The archive handle
 * belongs to the source and closes with it, so a moved-from source must not be queried.
 */
#include "content/packs/pack_source.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/files.h"
#include "core/zip_opening.h"

namespace tesk::content::packs {

namespace fs = std::filesystem;

// Owns the libzip handle. The archive is only read, so it is discarded rather than closed, which
// skips any attempt to write changes back.
struct PackSource::Archive {
  zip_t* handle = nullptr;
  ~Archive() {
    if (handle != nullptr) zip_discard(handle);
  }
};

PackSource::PackSource(fs::path folder, std::unique_ptr<Archive> archive)
    : folder_(std::move(folder)), archive_(std::move(archive)) {}
// The moves and the destructor are defaulted here because the unique_ptr needs the complete
// Archive type, which the header only declares.
PackSource::PackSource(PackSource&&) noexcept = default;
PackSource& PackSource::operator=(PackSource&&) noexcept = default;
PackSource::~PackSource() = default;

PackSource PackSource::folder(fs::path path) { return PackSource(std::move(path), nullptr); }

std::optional<PackSource> PackSource::archive_file(const fs::path& path) {
  int error = 0;
  zip_t* handle = nullptr;
  {
    // The lock covers the opening alone; later lookups and reads on the handle run without it.
    const std::scoped_lock lock(core::zip_opening_lock());
    handle = zip_open(path.c_str(), ZIP_RDONLY, &error);
  }
  if (handle == nullptr) return std::nullopt;
  auto archive = std::make_unique<Archive>();
  archive->handle = handle;
  return PackSource({}, std::move(archive));
}

std::optional<PackSource> PackSource::archive_bytes(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, so the bytes stay the caller's.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return std::nullopt;
  }
  zip_t* handle = nullptr;
  {
    const std::scoped_lock lock(core::zip_opening_lock());
    handle = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  }
  zip_error_fini(&error);
  if (handle == nullptr) {
    // libzip takes over the source only when the open succeeds; after a failure it is still ours
    // to free. On success zip_discard releases it together with the archive.
    zip_source_free(source);
    return std::nullopt;
  }
  auto archive = std::make_unique<Archive>();
  archive->handle = handle;
  return PackSource({}, std::move(archive));
}

namespace {

// libzip wants a terminated name, which a string_view does not promise, hence the copy. With flags
// 0 the match is case-sensitive and covers the full path.
std::optional<zip_uint64_t> locate(zip_t* handle, std::string_view relative) {
  const std::string name(relative);
  const zip_int64_t index = zip_name_locate(handle, name.c_str(), 0);
  if (index < 0) return std::nullopt;
  return static_cast<zip_uint64_t>(index);
}

bool names_folder(std::string_view name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

// Links inside the pack may point anywhere in it, never out of it: the entry
// is read where its canonical path lies, and only inside the pack's own.
std::optional<std::string> read_folder_file(const fs::path& folder, std::string_view relative, std::uint64_t limit) {
  std::error_code error;
  const fs::path pack = fs::canonical(folder, error);
  if (error) return std::nullopt;
  const fs::path entry = fs::canonical(folder / fs::path(std::string(relative)), error);
  if (error) return std::nullopt;
  // Paths compare component by component, not as text: for a pack at /p/a, the entry /p/ab/x
  // differs at "ab" and is refused, while /p/a/x uses up the whole pack path and leaves "x".
  // Nothing left over means the entry is the pack folder itself, which is refused too.
  const auto [outside, rest] = std::ranges::mismatch(pack, entry);
  if (outside != pack.end() || rest == entry.end()) return std::nullopt;
  // The limit is 64-bit, so it is capped at SIZE_MAX before the cast; on a 32-bit build a plain
  // cast could wrap to a small number.
  auto bytes = core::read_file_at_most(entry, static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX)),
                                       platform::LastLink::Refuse);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<std::string> read_entry(zip_t* handle, zip_uint64_t index, std::uint64_t limit) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(handle, index, 0, &stat) != 0) return std::nullopt;
  if ((stat.valid & ZIP_STAT_NAME) != 0 && names_folder(stat.name)) return std::nullopt;
  // The declared size turns large entries away before any unpacking, but it is only what the
  // archive claims, so the loop below counts the real bytes as well.
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > limit) return std::nullopt;
  zip_file_t* file = zip_fopen_index(handle, index, 0);
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  bool failed = false;
  while (true) {
    const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) {
      failed = true;
      break;
    }
    if (got == 0) break;
    // Checked before appending, so the string never grows past the limit; exactly `limit` bytes
    // still pass.
    if (bytes.size() + static_cast<std::uint64_t>(got) > limit) {
      failed = true;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  // Closing reports a CRC mismatch of what was read.
  if (zip_fclose(file) != 0) failed = true;
  if (failed) return std::nullopt;
  return bytes;
}

}  // namespace

bool PackSource::has(std::string_view relative) const {
  if (archive_ == nullptr) {
    std::error_code error;
    return fs::exists(folder_ / fs::path(std::string(relative)), error);
  }
  return locate(archive_->handle, relative).has_value();
}

std::optional<std::string> PackSource::read(std::string_view relative, std::uint64_t limit) const {
  if (archive_ == nullptr) return read_folder_file(folder_, relative, limit);
  const auto index = locate(archive_->handle, relative);
  if (!index) return std::nullopt;
  return read_entry(archive_->handle, *index, limit);
}

std::vector<std::string> PackSource::entry_names() const {
  std::vector<std::string> names;
  if (archive_ == nullptr) return names;
  const zip_int64_t count = zip_get_num_entries(archive_->handle, 0);
  for (zip_int64_t at = 0; at < count; ++at) {
    // The index is the position in the archive, and a name that cannot be fetched is left out, so
    // positions in the result need not match archive indexes.
    const char* name = zip_get_name(archive_->handle, static_cast<zip_uint64_t>(at), ZIP_FL_ENC_GUESS);
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

std::optional<PackSource> open_pack_source(const fs::path& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) return PackSource::folder(path);
  return PackSource::archive_file(path);
}

std::optional<std::string> read_pack_file(const PackSource& source, std::string_view relative, std::uint64_t limit) {
  return source.read(relative, limit);
}

std::string_view strip_utf8_bom(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

}  // namespace tesk::content::packs
