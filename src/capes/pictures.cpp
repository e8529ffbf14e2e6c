/*
 * Loads cape pictures from two places: files in the cape cache, and entries of the game client's
 * jar read through libzip. A version string becomes a cache path only after its characters are
 * checked, and the path can then be read under a size limit and an optional digest. Cache trouble
 * yields an empty result without a reason, while jar trouble comes back as an error with text.
 */
#include "capes/pictures.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "capes/view_cache.h"
#include "core/ascii.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/zip_opening.h"

namespace tesk::capes {
namespace {

// zip_discard closes the archive without writing anything back and cannot fail, which suits an
// archive opened read-only and closed from a destructor.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

std::optional<std::string> read_cached_picture(const std::filesystem::path& path,
                                               const std::optional<std::string>& expected, std::size_t limit) {
  auto bytes = core::read_file_at_most(path, limit);
  if (!bytes) return std::nullopt;
  // The digests are compared as text, so the expected one must use the same letter case as
  // sha256_hex writes.
  if (expected && core::sha256_hex(*bytes) != *expected) return std::nullopt;
  return std::move(*bytes);
}

std::optional<std::filesystem::path> service_picture_path(std::string_view version) {
  if (version.size() != 64 || !std::all_of(version.begin(), version.end(), core::is_lower_hex_digit))
    return std::nullopt;
  return cape_cache_dir() / (std::string(version) + ".png");
}

std::optional<std::filesystem::path> official_picture_path(std::string_view version) {
  // all_of is true for an empty range, so the empty version needs its own test. Any other length
  // passes, and letter case is kept: "AB" and "ab" give different paths.
  if (version.empty() || !std::all_of(version.begin(), version.end(), core::is_hex_digit)) return std::nullopt;
  return cape_cache_dir() / ("official-" + std::string(version) + ".png");
}

core::CommandError cape_zip_error(std::string_view text) { return core::error_text("cape.unavailable", text); }

core::Result<std::string> read_jar_picture(const std::filesystem::path& jar, std::string_view texture_path) {
  {
    // The file's own failure first, in the system's words.
    std::ifstream probe(jar, std::ios::binary);
    if (!probe) {
      // A failed stream open need not set errno; a zero would read as success, so ENOENT stands in
      // for it.
      const int saved = errno != 0 ? errno : ENOENT;
      return std::unexpected(core::error_io("cape.unavailable", std::error_code(saved, std::generic_category())));
    }
    std::error_code error;
    // On some systems a directory opens for reading without complaint, so the probe alone does not
    // catch one.
    if (std::filesystem::is_directory(jar, error))
      return std::unexpected(core::error_io("cape.unavailable", std::make_error_code(std::errc::is_a_directory)));
  }
  int code = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive;
  {
    // The lock covers only the opening; the entry is located and read after it is released.
    const std::scoped_lock lock(core::zip_opening_lock());
    archive.reset(zip_open(jar.c_str(), ZIP_RDONLY, &code));
  }
  if (!archive) {
    // A failed zip_open leaves no archive to ask, so the text is made from the code. It is copied
    // into a string before zip_error_fini releases the error that owns it.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(cape_zip_error(text));
  }
  const std::string entry = "assets/minecraft/" + std::string(texture_path);
  const zip_int64_t index = zip_name_locate(archive.get(), entry.c_str(), 0);
  if (index < 0) return std::unexpected(cape_zip_error(zip_strerror(archive.get())));
  // Declared after the archive, so it is destroyed first, while the archive it reads from is still
  // open.
  std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) return std::unexpected(cape_zip_error(zip_strerror(archive.get())));

  std::string bytes;
  char buffer[65536];
  // The limit is tested on the bytes really unpacked, so memory use stays within one buffer of it.
  // A picture of exactly 4194304 bytes goes round once more, reads 0 and is accepted; one byte
  // more ends the loop at 4194305 and is refused below.
  while (bytes.size() <= kServicePictureLimit) {
    const zip_int64_t read = zip_fread(file.get(), buffer, sizeof buffer);
    if (read < 0) return std::unexpected(core::error_text("io", zip_file_strerror(file.get())));
    if (read == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(read));
  }
  if (bytes.size() > kServicePictureLimit)
    return std::unexpected(core::error_text("cape.unavailable", "picture over its limit"));
  return bytes;
}

}  // namespace tesk::capes
