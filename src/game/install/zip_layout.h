#pragma once
// Where each entry's bytes lie in a ZIP archive, read from its central
// directory, and the stored or deflated entries read from there through a
// plain file handle. The package install's workers read this way, each through
// a handle of its own: opening the archive again through libzip would read
// the whole directory once more per worker and turn every entry's time into
// local time (a look at the system's time zone per entry), neither of which
// the install uses.
//
// The layout is only a shortcut: libzip reads the archive first, and where
// this reading disagrees with it or meets anything else (encryption, other
// methods), the caller keeps to libzip.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "game/install/bootstrap_zip.h"

namespace tesk::game {

struct ZipPlace {
  std::uint64_t header = 0;      // where the entry's local header starts
  std::uint64_t compressed = 0;  // its bytes in the archive
  std::uint64_t size = 0;        // uncompressed
  std::uint32_t crc = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint16_t flags = 0;
};

// Whether a worker reads the entry itself: stored or deflated, not encrypted.
[[nodiscard]] bool readable_place(const ZipPlace& place);

// The central directory's place, from the end of central directory record.
struct ZipDirectory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
  // Set when the record defers to a zip64 end record at this offset.
  std::optional<std::uint64_t> zip64_record;
};

// The last end record in `tail`, the archive's final bytes, which start at
// `tail_at` in the file.
[[nodiscard]] std::optional<ZipDirectory> find_zip_directory(std::string_view tail, std::uint64_t tail_at);
// The zip64 end record's directory, from the bytes at its offset.
[[nodiscard]] std::optional<ZipDirectory> read_zip64_directory(std::string_view record);
// Every record of the central directory, in order; nothing when any is malformed.
[[nodiscard]] std::optional<std::vector<ZipPlace>> read_central_directory(std::string_view directory,
                                                                          std::uint64_t entries);
// The length of an entry's local header with its name and extra field, from its
// first 30 bytes.
[[nodiscard]] std::optional<std::uint64_t> local_header_length(std::string_view header);

// The places of every entry of the archive, or nothing where it cannot be read so.
[[nodiscard]] std::optional<std::vector<ZipPlace>> read_zip_layout(const std::filesystem::path& archive);

// One thread's handle on an archive whose layout was read.
class ZipPlaceReader {
 public:
  ZipPlaceReader(ZipPlaceReader&& other) noexcept;
  ZipPlaceReader& operator=(ZipPlaceReader&& other) noexcept;
  ZipPlaceReader(const ZipPlaceReader&) = delete;
  ZipPlaceReader& operator=(const ZipPlaceReader&) = delete;
  ~ZipPlaceReader();

  [[nodiscard]] static std::expected<ZipPlaceReader, std::error_code> open(const std::filesystem::path& archive);

  // As ZipReader::copy_entry, for a readable place: the content is checked
  // against the directory's size and CRC.
  [[nodiscard]] std::expected<void, ZipCopyFailure> copy_entry(const ZipPlace& place, const std::filesystem::path& path,
                                                               std::optional<std::uint64_t> limit,
                                                               std::span<char> buffer) const;

 private:
  explicit ZipPlaceReader(std::FILE* file) : file_(file) {}
  std::FILE* file_ = nullptr;
};

}  // namespace tesk::game
