// extract_zip_to: an archive of the manifest (natives, for one) unpacked into
// its folder on every sync.

#include <string>
#include <vector>

#include "core/try.h"
#include "game/folder/directory.h"
#include "game/install/bootstrap.h"
#include "game/install/bootstrap_zip.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

GameError invalid_zip(std::string_view error) {
  return GameError::text(GameErrorKind::PackageInvalid, "Invalid ZIP: " + std::string(error));
}

// Anything that could climb out of the folder or name a drive.
bool unsafe(std::string_view name) {
  // A leading "/" matters because joining an absolute path would replace the destination
  // altogether. The ".." test is on the plain text, so "lib/../x" is refused and so is the
  // harmless "a..b.txt". It expects "\" already turned into "/".
  return name.find("..") != std::string_view::npos || name.starts_with('/') || name.find(':') != std::string_view::npos;
}

}  // namespace

std::expected<RefusedEntries, GameError> extract_zip_to(const fs::path& root, std::string_view extract_to,
                                                        const fs::path& archive, const WritePathGuard& guard) {
  const auto check = [&guard](const fs::path& path) { return guard ? guard(path) : std::expected<void, GameError>(); };
  auto destination = check_manifest_path(root, extract_to);
  if (!destination) return std::unexpected(std::move(destination.error()));
  // The guard is asked about a path inside the destination before the folders are created, so a
  // refusal leaves nothing behind.
  TESK_TRY(check(*destination / "extracted"));
  std::error_code error;
  fs::create_directories(*destination, error);
  if (error) return std::unexpected(GameError::io(error));

  auto zip = ZipReader::open(archive);
  if (!zip) {
    if (zip.error().file_error) return std::unexpected(GameError::io(zip.error().file_error));
    return std::unexpected(invalid_zip(zip.error().text));
  }
  std::vector<char> buffer(kZipBufferBytes);
  RefusedEntries refused;
  const std::uint64_t count = zip->entry_count();
  // Archive order decides between repeated names: the later entry truncates and replaces the
  // earlier one. A failure part way leaves the files already unpacked.
  for (std::uint64_t index = 0; index < count; ++index) {
    auto entry = zip->entry(index);
    if (!entry) return std::unexpected(invalid_zip(entry.error()));
    std::string name = entry->name;
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    if (name.starts_with("META-INF/")) continue;  // signatures
    if (unsafe(name)) {
      refused.push_back(entry->name);
      continue;
    }
    const fs::path out = *destination / name;
    // This looks at the stored name, where the separators are not yet converted, so both kinds
    // have to be tested.
    if (entry->name.ends_with('/') || entry->name.ends_with('\\')) {
      fs::create_directories(out, error);
      if (error) return std::unexpected(GameError::io(error));
      continue;
    }
    TESK_TRY(check(out));
    // An archive need not hold entries for its folders, so the parents are made for each file.
    fs::create_directories(out.parent_path(), error);
    if (error) return std::unexpected(GameError::io(error));
    // Without a limit the copy cannot end as TooLong, so whatever is not Read below is a write
    // error.
    auto copied = zip->copy_entry(index, out, std::nullopt, buffer);
    if (!copied) {
      if (copied.error().kind == ZipCopyFailure::Kind::Read) return std::unexpected(invalid_zip(copied.error().text));
      return std::unexpected(GameError::io(copied.error().error));
    }
  }
  return refused;
}

}  // namespace tesk::game
