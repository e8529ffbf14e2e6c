// The libzip side of the game's archives.

#include "game/install/bootstrap_zip.h"

#include <zip.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/zip_opening.h"
#include "game/folder/directory.h"
#include "platform/output_file.h"

namespace tesk::game {
namespace {

// The result of zip_fclose is dropped; read errors have already come back from zip_fread.
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The failure of zip_open as the file's own error, or as libzip's text.
ZipOpenFailure open_failure(int code, int saved_errno) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  ZipOpenFailure failure;
  if (code == ZIP_ER_NOENT) {
    // A missing file has its own libzip code, so no errno is needed to name it.
    failure.file_error = std::make_error_code(std::errc::no_such_file_or_directory);
  } else if (code == ZIP_ER_OPEN) {
    // libzip's own system code comes first, then the errno saved right after zip_open.
    const int system = zip_error_code_system(&error) != 0 ? zip_error_code_system(&error) : saved_errno;
    // EIO stands in when neither source has a code. An error_code of 0 would test as false, and
    // extract_zip_to would then take the failure for an invalid archive with an empty text.
    failure.file_error = std::error_code(system != 0 ? system : EIO, std::generic_category());
  } else {
    failure.text = zip_error_strerror(&error);
  }
  zip_error_fini(&error);
  return failure;
}

}  // namespace

// The source is left with null, so its destructor discards nothing and the handle keeps one owner.
ZipReader::ZipReader(ZipReader&& other) noexcept : archive_(std::exchange(other.archive_, nullptr)) {}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
  // Without this test, assigning a reader to itself would discard the archive it still needs.
  if (this != &other) {
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
  }
  return *this;
}

ZipReader::~ZipReader() {
  // Read-only: discarding frees everything without touching the file.
  if (archive_ != nullptr) zip_discard(archive_);
}

std::expected<ZipReader, ZipOpenFailure> ZipReader::open(const std::filesystem::path& path) {
  int code = ZIP_ER_OK;
  // No ZIP_CHECKCONS: it would refuse repeated names, which the package
  // installer reports itself, naming the entry.
  zip_t* archive = nullptr;
  int system_error = 0;
  {
    // The install's workers open the package beside one another.
    const std::scoped_lock lock(core::zip_opening_lock());
    archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    // errno is taken before the lock is released, as later calls may change it.
    system_error = errno;
  }
  if (archive == nullptr) return std::unexpected(open_failure(code, system_error));
  return ZipReader(archive);
}

std::uint64_t ZipReader::entry_count() const {
  // libzip answers -1 when there is no archive, as in a moved-from reader; that becomes 0, so
  // loops over the entries do not run.
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::expected<ZipEntry, std::string> ZipReader::entry(std::uint64_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, index, ZIP_FL_ENC_GUESS, &stat) != 0) return std::unexpected(zip_strerror(archive_));
  // libzip flags which fields it filled in. Both are required here, since ZipEntry has no way to
  // say that its size is unknown.
  if ((stat.valid & ZIP_STAT_NAME) == 0 || stat.name == nullptr || (stat.valid & ZIP_STAT_SIZE) == 0) {
    return std::unexpected(std::string("entry without a name or size"));
  }
  // The name is copied, because stat.name points to memory that belongs to the archive.
  return ZipEntry{stat.name, stat.size};
}

std::expected<void, ZipCopyFailure> write_entry_chunks(
    const std::filesystem::path& path, std::optional<std::uint64_t> limit,
    const std::function<std::expected<std::string_view, ZipCopyFailure>()>& next_chunk) {
  using Kind = ZipCopyFailure::Kind;
  // The output file is opened before the first chunk is asked for, so a path that cannot be
  // written is reported as Write even if the entry is unreadable too.
  auto out = platform::OutputFile::open(path, platform::OutputFile::Mode::Truncate);
  if (!out) return std::unexpected(ZipCopyFailure{Kind::Write, {}, out.error()});
  std::uint64_t written = 0;
  for (;;) {
    auto chunk = next_chunk();
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    if (chunk->empty()) break;
    // written never exceeds the limit, so the subtraction cannot wrap. With a limit of 100 and 64
    // written, 36 bytes still fit: a chunk of 36 passes, one of 40 is TooLong. Comparing this way
    // also avoids a sum that could overflow.
    if (limit && chunk->size() > *limit - written) return std::unexpected(ZipCopyFailure{Kind::TooLong, {}, {}});
    if (const auto error = out->write_all(*chunk)) return std::unexpected(ZipCopyFailure{Kind::Write, {}, error});
    written += chunk->size();
  }
  // Closing is checked as well, because a write error may show only then; success means the close
  // went through.
  if (const auto error = out->close()) return std::unexpected(ZipCopyFailure{Kind::Write, {}, error});
  return {};
}

// The lambda hands out views into buffer, each valid until the next call, which write_entry_chunks
// respects by writing a chunk before asking for another. The buffer must not be empty: a read of
// zero bytes looks like the end of the entry. Concurrent calls need a buffer each.
std::expected<void, ZipCopyFailure> ZipReader::copy_entry(std::uint64_t index, const std::filesystem::path& path,
                                                          std::optional<std::uint64_t> limit,
                                                          std::span<char> buffer) const {
  std::unique_ptr<zip_file_t, EntryCloser> entry;
  return write_entry_chunks(path, limit, [&]() -> std::expected<std::string_view, ZipCopyFailure> {
    // Opened once the output file is, as before: a file that cannot be made is a write failure.
    if (!entry) entry.reset(zip_fopen_index(archive_, index, 0));
    if (!entry) return std::unexpected(ZipCopyFailure{ZipCopyFailure::Kind::Read, zip_strerror(archive_), {}});
    // At the end of the entry this gives 0, and the resulting empty view stops the loop in
    // write_entry_chunks.
    const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (got < 0) return std::unexpected(ZipCopyFailure{ZipCopyFailure::Kind::Read, zip_file_strerror(entry.get()), {}});
    return std::string_view(buffer.data(), static_cast<std::size_t>(got));
  });
}

// Read and TooLong blame the package, Write the disk. The path goes only into the TooLong text;
// the Write case leaves the switch for the shared return at the end.
std::expected<void, GameError> package_entry_outcome(std::expected<void, ZipCopyFailure> copied,
                                                     const std::filesystem::path& extraction) {
  if (copied) return {};
  const auto& failure = copied.error();
  switch (failure.kind) {
    case ZipCopyFailure::Kind::Read:
      return std::unexpected(
          GameError::text(GameErrorKind::PackageInvalid, "Cannot read installation ZIP: " + failure.text));
    case ZipCopyFailure::Kind::TooLong:
      return std::unexpected(
          GameError::text(GameErrorKind::PackageInvalid, "ZIP entry exceeds manifest size: " + path_text(extraction)));
    case ZipCopyFailure::Kind::Write:
      break;
  }
  return std::unexpected(GameError::io(failure.error));
}

std::expected<void, GameError> extract_package_entry(const ZipReader& zip, std::uint64_t index,
                                                     const std::filesystem::path& extraction, std::uint64_t size,
                                                     std::span<char> buffer) {
  // The manifest size serves as an upper limit only. An entry that ends early succeeds here, so
  // its size and content still have to be verified afterwards.
  return package_entry_outcome(zip.copy_entry(index, extraction, size, buffer), extraction);
}

}  // namespace tesk::game
