/*
 * Reads a ZIP archive's layout straight from its bytes and copies single entries out through a C
 * file handle. read_zip_layout goes from the archive's tail to the end record, on to a zip64 end
 * record where a locator points to one, then loads the central directory and turns its records
 * into ZipPlace values. The parsers work on byte views and answer malformed input with an empty
 * optional. A ZipPlaceReader takes one such place, skips the local header and streams the content,
 * tallying size and CRC. Its file position is shared by its calls, so copies through one reader
 * must not overlap.
 */
#include "game/install/zip_layout.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace tesk::game {
namespace {

// Record signatures as little-endian numbers: 0x06054b50 stands in the file as the bytes 50 4B 05
// 06, "PK" first.
constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64EndRecord = 0x06064b50;
constexpr std::uint32_t kDirectoryRecord = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
// The fixed parts only; names, extra fields and comments follow them with lengths of their own.
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kLocatorBytes = 20;
constexpr std::size_t kZip64EndRecordBytes = 56;
constexpr std::size_t kDirectoryRecordBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kEncrypted = 0x0001;

// Little-endian fields; callers check the length first.
std::uint64_t field(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  // Runs from the highest byte down: the bytes 34 12 give 0x12, then 0x1234. Without the unsigned
  // char cast, a byte from 0x80 up could be sign-extended and spoil the higher bits.
  for (std::size_t i = width; i > 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
  return value;
}
std::uint16_t u16(std::string_view bytes, std::size_t at) { return static_cast<std::uint16_t>(field(bytes, at, 2)); }
std::uint32_t u32(std::string_view bytes, std::size_t at) { return static_cast<std::uint32_t>(field(bytes, at, 4)); }
std::uint64_t u64(std::string_view bytes, std::size_t at) { return field(bytes, at, 8); }

// The zip64 extra field's values, each present only where the record's own
// field is saturated; false when one that must be there is not.
bool apply_zip64_extra(std::string_view extra, ZipPlace& place, bool wide_size, bool wide_compressed,
                       bool wide_header) {
  while (extra.size() >= 4) {
    const std::uint16_t id = u16(extra, 0);
    const std::size_t length = u16(extra, 2);
    // The loop condition makes the subtraction safe; a block that claims more bytes than are left
    // is malformed.
    if (length > extra.size() - 4) return false;
    std::string_view values = extra.substr(4, length);
    if (id == kZip64Extra) {
      // The values have a fixed order but absent ones take no room. With only the header wide, its
      // offset is the first 8 bytes; with size and header wide, it is the second 8.
      for (auto [wide, target] : {std::pair{wide_size, &place.size}, std::pair{wide_compressed, &place.compressed},
                                  std::pair{wide_header, &place.header}}) {
        if (!wide) continue;
        if (values.size() < 8) return false;
        *target = u64(values, 0);
        values.remove_prefix(8);
      }
      return true;
    }
    extra.remove_prefix(4 + length);
  }
  // Without a zip64 block the record is still good, provided that no field needed one.
  return !(wide_size || wide_compressed || wide_header);
}

ZipCopyFailure read_failure(std::string text) {
  return ZipCopyFailure{ZipCopyFailure::Kind::Read, std::move(text), {}};
}

// A raw deflate stream, ended with its owner.
struct Inflater {
  // The zeroed stream makes zlib use its default allocators. zlib's state points back at this
  // object, so it must not be copied, and inflateEnd runs only after a successful start.
  z_stream stream{};
  bool started = false;
  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (started) inflateEnd(&stream);
  }
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// `count` bytes at `at`, or fewer where the file ends.
std::string read_at(std::FILE* file, std::uint64_t at, std::size_t count) {
  std::string bytes(count, '\0');
  // fseek takes a long, so an offset beyond its range gives an empty string, which the record
  // parsers then refuse as too short.
  if (at > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
      std::fseek(file, static_cast<long>(at), SEEK_SET) != 0)
    return {};
  bytes.resize(std::fread(bytes.data(), 1, count, file));
  return bytes;
}

std::optional<std::uint64_t> file_size(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(file);
  if (size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

}  // namespace

bool readable_place(const ZipPlace& place) {
  return (place.flags & kEncrypted) == 0 && (place.method == 0 || place.method == 8);
}

std::optional<ZipDirectory> find_zip_directory(std::string_view tail, std::uint64_t tail_at) {
  if (tail.size() < kEndRecordBytes) return std::nullopt;
  // Searches backwards from the last place where 22 bytes fit. The test comes before the
  // decrement, so position 0 is tried too and the unsigned index does not wrap inside the body: a
  // 22-byte tail starts at 1 and reads at 0.
  for (std::size_t at = tail.size() - kEndRecordBytes + 1; at-- > 0;) {
    if (u32(tail, at) != kEndRecord) continue;
    // Passes over signature bytes whose claimed comment would run past the end, such as a chance
    // match inside the real comment.
    if (at + kEndRecordBytes + u16(tail, at + 20) > tail.size()) continue;
    // One disk only, as every archive the install meets.
    if (u16(tail, at + 4) != 0 || u16(tail, at + 6) != 0) return std::nullopt;
    ZipDirectory directory{u32(tail, at + 16), u32(tail, at + 12), u16(tail, at + 10), std::nullopt};
    // The locator, if there is one, sits in the 20 bytes right before the end record. The record's
    // own 32-bit fields may then be saturated, so the bounds test applies only without a locator:
    // there the directory has to end at or before the end record.
    if (at >= kLocatorBytes && u32(tail, at - kLocatorBytes) == kZip64Locator)
      directory.zip64_record = u64(tail, at - kLocatorBytes + 8);
    else if (directory.offset + directory.size > tail_at + at)
      return std::nullopt;
    return directory;
  }
  return std::nullopt;
}

std::optional<ZipDirectory> read_zip64_directory(std::string_view record) {
  if (record.size() < kZip64EndRecordBytes || u32(record, 0) != kZip64EndRecord) return std::nullopt;
  if (u32(record, 16) != 0 || u32(record, 20) != 0) return std::nullopt;
  return ZipDirectory{u64(record, 48), u64(record, 40), u64(record, 32), std::nullopt};
}

std::optional<std::vector<ZipPlace>> read_central_directory(std::string_view directory, std::uint64_t entries) {
  // Each record takes at least 46 bytes, so 460 bytes hold ten at most. Refusing a larger count
  // here also keeps the reservation below within what the bytes can justify.
  if (entries > directory.size() / kDirectoryRecordBytes) return std::nullopt;
  std::vector<ZipPlace> places;
  places.reserve(static_cast<std::size_t>(entries));
  for (std::uint64_t n = 0; n < entries; ++n) {
    if (directory.size() < kDirectoryRecordBytes || u32(directory, 0) != kDirectoryRecord) return std::nullopt;
    const std::size_t name = u16(directory, 28);
    const std::size_t extra = u16(directory, 30);
    const std::size_t comment = u16(directory, 32);
    const std::size_t length = kDirectoryRecordBytes + name + extra + comment;
    if (length > directory.size()) return std::nullopt;
    // The values follow ZipPlace's field order, not the record's: header, compressed, size, CRC,
    // method, flags.
    ZipPlace place{u32(directory, 42), u32(directory, 20), u32(directory, 24),
                   u32(directory, 16), u16(directory, 10), u16(directory, 8)};
    constexpr std::uint32_t kWide = 0xFFFFFFFF;
    // A saturated 32-bit field means that the true value is in the zip64 extra field. The three
    // comparisons are made before the call overwrites the fields.
    if (!apply_zip64_extra(directory.substr(kDirectoryRecordBytes + name, extra), place, place.size == kWide,
                           place.compressed == kWide, place.header == kWide))
      return std::nullopt;
    places.push_back(place);
    directory.remove_prefix(length);
  }
  return places;
}

std::optional<std::uint64_t> local_header_length(std::string_view header) {
  if (header.size() < kLocalHeaderBytes || u32(header, 0) != kLocalHeader) return std::nullopt;
  // Uses the local header's own lengths, since its extra field can differ from the directory's. A
  // 9-byte name without an extra field gives 30 + 9 = 39.
  return kLocalHeaderBytes + std::uint64_t{u16(header, 26)} + u16(header, 28);
}

std::optional<std::vector<ZipPlace>> read_zip_layout(const std::filesystem::path& archive) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(archive.c_str(), "rb"));
  if (!file) return std::nullopt;
  const auto size = file_size(file.get());
  if (!size) return std::nullopt;
  // The end record with the longest comment it may carry, and a zip64 locator before it.
  const std::uint64_t tail_length = std::min<std::uint64_t>(*size, 0xFFFF + kEndRecordBytes + kLocatorBytes);
  const std::string tail = read_at(file.get(), *size - tail_length, static_cast<std::size_t>(tail_length));
  auto directory = find_zip_directory(tail, *size - tail_length);
  if (directory && directory->zip64_record)
    directory = read_zip64_directory(read_at(file.get(), *directory->zip64_record, kZip64EndRecordBytes));
  // The size is compared with what is left after the offset, not added to it, so large 64-bit
  // values cannot overflow; the offset test has to come first.
  if (!directory || directory->offset > *size || directory->size > *size - directory->offset) return std::nullopt;
  const std::string bytes = read_at(file.get(), directory->offset, static_cast<std::size_t>(directory->size));
  if (bytes.size() != directory->size) return std::nullopt;
  return read_central_directory(bytes, directory->entries);
}

// The source is left without a handle, so its destructor does not close the file a second time.
ZipPlaceReader::ZipPlaceReader(ZipPlaceReader&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

ZipPlaceReader& ZipPlaceReader::operator=(ZipPlaceReader&& other) noexcept {
  // Without this test a self-move would close the handle and then keep it.
  if (this != &other) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

ZipPlaceReader::~ZipPlaceReader() {
  if (file_ != nullptr) std::fclose(file_);
}

std::expected<ZipPlaceReader, std::error_code> ZipPlaceReader::open(const std::filesystem::path& archive) {
  std::FILE* file = std::fopen(archive.c_str(), "rb");
  if (file == nullptr) return std::unexpected(std::error_code(errno, std::generic_category()));
  return ZipPlaceReader(file);
}

std::expected<void, ZipCopyFailure> ZipPlaceReader::copy_entry(const ZipPlace& place, const std::filesystem::path& path,
                                                               std::optional<std::uint64_t> limit,
                                                               std::span<char> buffer) const {
  const auto header = local_header_length(read_at(file_, place.header, kLocalHeaderBytes));
  if (!header) return std::unexpected(read_failure("Not a zip archive"));
  // The content starts after the local header: one at 1000 that is 39 bytes long puts the first
  // byte at 1039.
  if (std::fseek(file_, static_cast<long>(place.header + *header), SEEK_SET) != 0)
    return std::unexpected(read_failure("Seek error"));
  const bool deflated = place.method == 8;
  // Stored bytes are copied as they are, so both sizes must agree; this is settled before the
  // output is started.
  if (!deflated && place.compressed != place.size) return std::unexpected(read_failure("Inconsistent data"));

  // A deflated entry reads into the first half of the buffer and inflates into the second.
  const std::span<char> input = deflated ? buffer.first(buffer.size() / 2) : buffer;
  const std::span<char> output = deflated ? buffer.subspan(buffer.size() / 2) : buffer;
  std::uint64_t unread = place.compressed;
  std::uint64_t produced = 0;
  uLong crc = crc32(0, nullptr, 0);
  Inflater inflater;
  z_stream& stream = inflater.stream;
  bool ended = false;
  if (deflated) {
    // Negative window bits select raw deflate, without the zlib header and checksum, so the CRC
    // has to be kept here.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::unexpected(read_failure("Zlib error"));
    inflater.started = true;
  }
  const auto read_more = [&](std::span<char> into) -> std::expected<std::size_t, ZipCopyFailure> {
    // Stops at this entry's end, because other records may follow directly: with 100 bytes unread,
    // a larger buffer still asks for 100.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(unread, into.size()));
    const std::size_t got = std::fread(into.data(), 1, want, file_);
    if (got != want) return std::unexpected(read_failure(std::ferror(file_) ? "Read error" : "Premature end of file"));
    unread -= got;
    return got;
  };

  // Each call gives the next piece, and an empty view once the entry is used up. The view points
  // into output, which the next call overwrites, so it must be consumed before then.
  auto copied = write_entry_chunks(path, limit, [&]() -> std::expected<std::string_view, ZipCopyFailure> {
    std::string_view chunk;
    if (!deflated) {
      auto got = read_more(output);
      if (!got) return std::unexpected(std::move(got.error()));
      chunk = std::string_view(output.data(), *got);
    } else {
      // inflate may take input without producing anything yet, so this goes on until there is
      // output or the stream ends; an empty view would otherwise look like the end.
      while (chunk.empty() && !ended) {
        // Refills only when zlib has used all its input, as the read overwrites the buffer next_in
        // points into.
        if (stream.avail_in == 0 && unread > 0) {
          auto got = read_more(input);
          if (!got) return std::unexpected(std::move(got.error()));
          stream.next_in = reinterpret_cast<Bytef*>(input.data());
          stream.avail_in = static_cast<uInt>(*got);
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        // The last call may deliver bytes as well as the end, so the chunk is still taken below
        // and the following call returns empty.
        if (status == Z_STREAM_END) {
          ended = true;
        } else if (status != Z_OK) {
          return std::unexpected(read_failure(status == Z_BUF_ERROR ? "Premature end of file" : "Zlib error"));
        }
        chunk = std::string_view(output.data(), output.size() - stream.avail_out);
      }
    }
    produced += chunk.size();
    // Tested before the chunk is handed on, so no bytes beyond the declared size are passed to the
    // writer.
    if (produced > place.size) return std::unexpected(read_failure("Inconsistent data"));
    // Never with an empty view: zlib answers a null pointer with a fresh CRC.
    if (!chunk.empty()) crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    return chunk;
  });
  if (!copied) return copied;
  // Content that is too short, or whose CRC differs, shows only here, after the chunks were handed
  // over.
  if (produced != place.size) return std::unexpected(read_failure("Inconsistent data"));
  if (crc != place.crc) return std::unexpected(read_failure("CRC error"));
  return {};
}

}  // namespace tesk::game
