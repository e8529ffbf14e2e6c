/*
 * Builds the archive under a temporary name beside the target and moves it into place once libzip
 * has finished it. An existing target is thus left alone while entries are added and compressed.
 * Errors up to that point go through one path that discards the archive and removes the partial
 * file.
 */
#include "update/diagnostics_zip.h"

#include <zip.h>

#include <set>
#include <system_error>

namespace tesk::update {
namespace {

namespace fs = std::filesystem;

// The DOS format keeps years since 1980 from bit 9, the month from bit 5 and the day below: 0x0021
// is year 0, month 1, day 1.
constexpr zip_uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr zip_uint16_t kDosTime = 0x0000;  // 00:00:00

// Must run before zip_discard, since the error belongs to the archive; the text is returned as a
// copy. System errors use the errno message, others libzip's wording.
std::string archive_error(zip_t* archive) {
  zip_error_t* error = zip_get_error(archive);
  if (zip_error_code_system(error) != 0 && zip_error_system_type(error) == ZIP_ET_SYS)
    return "i/o error: " + std::error_code(zip_error_code_system(error), std::generic_category()).message();
  return zip_error_strerror(error);
}

}  // namespace

fs::path part_path(const fs::path& target) {
  fs::path part = target;
  part.replace_extension("zip.part");
  return part;
}

std::expected<void, std::string> write_report_zip(const std::vector<ReportEntry>& entries, const fs::path& target) {
  const fs::path part = part_path(target);
  int code = 0;
  zip_t* archive = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) {
    zip_error_t error;
    // There is no archive to ask after a failed open, so the error is rebuilt from the code. For
    // system errors libzip reads errno here, so no other call should come in between.
    zip_error_init_with_code(&error, code);
    std::string text =
        zip_error_code_system(&error) != 0 && zip_error_system_type(&error) == ZIP_ET_SYS
            ? "i/o error: " + std::error_code(zip_error_code_system(&error), std::generic_category()).message()
            : std::string(zip_error_strerror(&error));
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  const auto fail = [&](std::string text) -> std::expected<void, std::string> {
    zip_discard(archive);
    std::error_code ignored;
    fs::remove(part, ignored);
    return std::unexpected(std::move(text));
  };

  std::set<std::string> names;
  for (const auto& entry : entries) {
    if (!names.insert(entry.name).second) continue;  // the later of two same-named files is left out
    // The last argument 0 leaves the buffer with the entry: libzip neither copies nor frees it, so
    // entries must outlive zip_close.
    zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    if (source == nullptr) return fail(archive_error(archive));
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds; after a failure it is still
      // ours to free.
      zip_source_free(source);
      return fail(archive_error(archive));
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(archive, at, kDosTime, kDosDate, 0) != 0)
      return fail(archive_error(archive));
  }
  // The contents are read here, while the entries still live.
  if (zip_close(archive) != 0) return fail(archive_error(archive));

  std::error_code error;
  fs::rename(part, target, error);
  if (!error) return {};
  // A rename can fail where a copy works, for instance when the target is a mount point of its
  // own.
  fs::copy_file(part, target, fs::copy_options::overwrite_existing, error);
  if (error) return std::unexpected(error.message());
  fs::remove(part, error);
  if (error) return std::unexpected(error.message());
  return {};
}

}  // namespace tesk::update
