#pragma once
// Reading the ZIP archives of the game files (the full package and the
// extractTo archives): entries by index with their names and sizes, and their
// content streamed into new files. Only bootstrap_zip.cpp sees libzip.
//
// Entries are always written as plain files with their stored bytes: an entry
// that an archiver marked as a symbolic link becomes a file holding the link's
// text, never a link.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "game/game_error.h"

struct zip;  // libzip's archive handle

namespace tesk::game {

struct ZipEntry {
  std::string name;        // as stored; names not marked UTF-8 are read as CP437 unless they are valid UTF-8
  std::uint64_t size = 0;  // uncompressed
};

// Why an archive could not be opened: the file itself (a system error), or
// what was read from it (libzip's text).
struct ZipOpenFailure {
  std::error_code file_error;  // set when the file could not be opened
  std::string text;            // set otherwise
};

// Why an entry could not be copied into its file.
struct ZipCopyFailure {
  enum class Kind { Read, TooLong, Write };
  Kind kind = Kind::Read;
  std::string text;       // libzip's text, for Read
  std::error_code error;  // the system's, for Write
};

// Creates or truncates the file (never through a link in its last component)
// and writes into it every chunk that `next_chunk` gives, up to an empty one.
// With a limit, a chunk that would take the file past it is refused unwritten.
[[nodiscard]] std::expected<void, ZipCopyFailure> write_entry_chunks(
    const std::filesystem::path& path, std::optional<std::uint64_t> limit,
    const std::function<std::expected<std::string_view, ZipCopyFailure>()>& next_chunk);

class ZipReader {
 public:
  ZipReader(ZipReader&& other) noexcept;
  ZipReader& operator=(ZipReader&& other) noexcept;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ~ZipReader();

  // Opens the archive read-only and reads its central directory. Entries that
  // repeat a name are kept: the callers decide about them.
  [[nodiscard]] static std::expected<ZipReader, ZipOpenFailure> open(const std::filesystem::path& path);

  [[nodiscard]] std::uint64_t entry_count() const;
  // libzip's text on failure.
  [[nodiscard]] std::expected<ZipEntry, std::string> entry(std::uint64_t index) const;

  // Creates or truncates the file (never through a link in its last component)
  // and copies the entry's decompressed content into it through the buffer.
  // With a limit, a chunk that would take the file past it is refused unwritten.
  [[nodiscard]] std::expected<void, ZipCopyFailure> copy_entry(std::uint64_t index, const std::filesystem::path& path,
                                                               std::optional<std::uint64_t> limit,
                                                               std::span<char> buffer) const;

 private:
  explicit ZipReader(::zip* archive) : archive_(archive) {}
  ::zip* archive_ = nullptr;
};

// What a copy of a package entry into its extraction file comes to: the
// failures below, for either reader.
[[nodiscard]] std::expected<void, GameError> package_entry_outcome(std::expected<void, ZipCopyFailure> copied,
                                                                   const std::filesystem::path& extraction);

// One package entry into its extraction file, at most `size` bytes
// (PackageInvalid "ZIP entry exceeds manifest size: <path>" past that). An
// unreadable entry is PackageInvalid "Cannot read installation ZIP: <error>";
// a file that cannot be written is Io.
[[nodiscard]] std::expected<void, GameError> extract_package_entry(const ZipReader& zip, std::uint64_t index,
                                                                   const std::filesystem::path& extraction,
                                                                   std::uint64_t size, std::span<char> buffer);

}  // namespace tesk::game
