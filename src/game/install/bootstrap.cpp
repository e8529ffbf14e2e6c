// install_package_zip: the scan of the package's entries into the staging
// folder (extracted and verified on several threads), the count of what is
// still missing, and the final moves.

#include "game/install/bootstrap.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/read_buffer.h"
#include "game/files/download.h"
#include "game/folder/directory.h"
#include "game/install/bootstrap_zip.h"
#include "game/install/extract_workers.h"
#include "game/install/zip_layout.h"
#include "platform/output_file.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

enum class Mark { None, InPlace, Staged };

struct PackageSlot {
  const ManifestFile* file = nullptr;  // a later duplicate replaces an earlier one
  Mark mark = Mark::None;
};

GameError package_invalid(std::string_view message, std::string_view what) {
  std::string detail(message);
  detail += what;
  return GameError::text(GameErrorKind::PackageInvalid, std::move(detail));
}

GameError open_failure_error(const ZipOpenFailure& failure) {
  if (failure.file_error) return GameError::io(failure.file_error);
  return package_invalid("Invalid installation ZIP: ", failure.text);
}

// A worker's own handles on the package: the plain one for the entries it
// reads itself, libzip's only for any others.
struct WorkerArchive {
  std::optional<ZipPlaceReader> places;
  std::optional<ZipReader> zip;
};

using EntryExtraction = std::function<std::expected<void, GameError>(const fs::path& extraction, std::uint64_t size)>;

bool is_folder_entry(std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); }

std::expected<void, GameError> make_executable(const fs::path& path) {
  if (const auto error = platform::make_executable(path)) return std::unexpected(GameError::io(error));
  return {};
}

fs::path extraction_path(const fs::path& staged) {
  fs::path out = staged;
  out += ".extracting";
  return out;
}

class PackageInstall {
 public:
  PackageInstall(const fs::path& root, const fs::path& staging, const std::vector<ManifestFile>& files,
                 const WritePathGuard& guard, const ExtractionProgress& progress, const std::atomic<bool>& stop)
      : root_(root), staging_(staging), files_(files), guard_(guard), progress_(progress), stop_(stop) {}

  std::expected<void, GameError> run(const fs::path& package) {
    std::error_code error;
    fs::create_directories(staging_, error);
    if (error) return std::unexpected(GameError::io(error));
    if (auto mapped = build_map(); !mapped) return mapped;

    auto zip = ZipReader::open(package);
    if (!zip) return std::unexpected(open_failure_error(zip.error()));
    const std::uint64_t count = zip->entry_count();
    if (auto scanned = scan_entries(package, *zip, count); !scanned) return scanned;

    const std::size_t missing = count_missing_package_files();
    if (missing > kMaxMissingPackageFiles) {
      return std::unexpected(
          GameError::text(GameErrorKind::PackageInvalid,
                          "Installation ZIP is missing " + std::to_string(missing) +
                              " valid files; refusing to replace it with hundreds of individual requests"));
    }
    if (auto moved = move_staged_files(); !moved) return moved;
    report(count, count);
    return {};
  }

 private:
  void report(std::uint64_t done, std::uint64_t total) const {
    if (progress_) progress_(done, total);
  }

  std::expected<void, GameError> check_guard(const fs::path& path) const {
    return guard_ ? guard_(path) : std::expected<void, GameError>();
  }

  std::expected<void, GameError> build_map() {
    keys_.reserve(files_.size());
    slots_.reserve(files_.size());
    for (const auto& file : files_) {
      auto key = manifest_relative_path(root_, file.path);
      if (!key) return std::unexpected(std::move(key.error()));
      slots_[*key] = PackageSlot{&file, Mark::None};
      keys_.push_back(std::move(*key));
    }
    return {};
  }

  // The entries' names are checked here in archive order through libzip; the
  // workers extract and verify them, reading each entry's bytes from where the
  // central directory puts them, through a handle of their own. The first
  // failure in archive order is the answer, once every entry already handed
  // out has ended.
  std::expected<void, GameError> scan_entries(const fs::path& package, const ZipReader& zip, std::uint64_t count) {
    const unsigned workers = extract_worker_count();
    const auto layout = read_zip_layout(package);
    const bool use_layout = layout && layout->size() == count;
    std::vector<WorkerArchive> archives(workers);
    std::vector<core::ReadBuffer> buffers;
    buffers.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) buffers.emplace_back(kZipBufferBytes);
    std::vector<PackageSlot*> slot_of(count, nullptr);
    std::vector<std::uint64_t> sizes(count, 0);
    std::mutex failure_mutex;
    std::optional<std::pair<std::uint64_t, GameError>> failure;
    std::atomic<bool> failed{false};
    const auto fail = [&](std::uint64_t index, GameError error) {
      const std::scoped_lock lock(failure_mutex);
      if (!failure || index < failure->first) failure.emplace(index, std::move(error));
      failed = true;
    };

    {
      ExtractWorkers pool(workers, std::size_t{workers} * 2, [&](unsigned worker, std::uint64_t index) {
        WorkerArchive& own = archives[worker];
        const std::span<char> buffer = buffers[worker].span();
        const ZipPlace* place = use_layout ? &(*layout)[index] : nullptr;
        if (place && (!readable_place(*place) || place->size != sizes[index])) place = nullptr;
        const EntryExtraction extract = [&](const fs::path& extraction,
                                            std::uint64_t size) -> std::expected<void, GameError> {
          if (place) {
            if (!own.places) {
              auto opened = ZipPlaceReader::open(package);
              if (!opened) return std::unexpected(GameError::io(opened.error()));
              own.places.emplace(std::move(*opened));
            }
            return package_entry_outcome(own.places->copy_entry(*place, extraction, size, buffer), extraction);
          }
          if (!own.zip) {
            auto opened = ZipReader::open(package);
            if (!opened) return std::unexpected(open_failure_error(opened.error()));
            own.zip.emplace(std::move(*opened));
          }
          return extract_package_entry(*own.zip, index, extraction, size, buffer);
        };
        if (auto staged = stage_entry(sizes[index], *slot_of[index], extract); !staged)
          fail(index, std::move(staged.error()));
      });
      for (std::uint64_t index = 0; index < count && !failed.load(); ++index) {
        if (stop_.load()) {
          fail(index, GameError::cancelled());
          break;
        }
        report(index, count);
        auto admitted = admit_entry(zip, index);
        if (!admitted) {
          fail(index, std::move(admitted.error()));
          break;
        }
        if (admitted->first == nullptr) continue;  // a folder
        slot_of[index] = admitted->first;
        sizes[index] = admitted->second;
        pool.submit(index);
      }
      pool.finish();
    }
    if (failure) return std::unexpected(std::move(failure->second));
    return {};
  }

  // The entry's name must be a file of the manifest, named once: its slot and
  // its size; no slot for a folder.
  std::expected<std::pair<PackageSlot*, std::uint64_t>, GameError> admit_entry(const ZipReader& zip,
                                                                               std::uint64_t index) {
    auto entry = zip.entry(index);
    if (!entry) return std::unexpected(package_invalid("Invalid installation ZIP: ", entry.error()));
    // The name is checked before it is known to be a folder, so a folder of
    // the player's own data is refused like a file there would be.
    auto key = manifest_relative_path(root_, entry->name);
    if (!key) return std::unexpected(package_invalid("Unsafe path in installation ZIP: ", entry->name));
    if (is_folder_entry(entry->name)) return std::pair<PackageSlot*, std::uint64_t>{nullptr, 0};
    const auto found = slots_.find(*key);
    if (found == slots_.end())
      return std::unexpected(package_invalid("Unexpected installation ZIP entry: ", entry->name));
    if (!seen_.insert(*key).second) {
      return std::unexpected(package_invalid("Duplicate installation ZIP entry: ", entry->name));
    }
    return std::pair{&found->second, entry->size};
  }

  // On a worker: each slot is staged by one worker only.
  std::expected<void, GameError> stage_entry(std::uint64_t entry_size, PackageSlot& slot,
                                             const EntryExtraction& extract) const {
    const ManifestFile& file = *slot.file;
    auto target = check_manifest_path(root_, file.path);
    if (!target) return std::unexpected(std::move(target.error()));
    auto staged = check_manifest_path(staging_, file.path);
    if (!staged) return std::unexpected(std::move(staged.error()));
    if (file_matches_quiet(*target, file.sha256, file.size)) {
      slot.mark = Mark::InPlace;
      return {};
    }
    if (file_matches_quiet(*staged, file.sha256, file.size)) {
      slot.mark = Mark::Staged;
      return {};
    }
    // A size that disagrees with the manifest cannot give the right file.
    if (entry_size != file.size) return {};

    std::error_code error;
    fs::create_directories(staged->parent_path(), error);
    if (error) return std::unexpected(GameError::io(error));
    const fs::path extraction = extraction_path(*staged);
    if (auto extracted = extract(extraction, file.size); !extracted) return extracted;
    if (!file_matches_quiet(extraction, file.sha256, file.size)) {
      fs::remove(extraction, error);  // a leftover is truncated by the next attempt
      return {};
    }
    if (auto moved = move_into_place(extraction, *staged); !moved) return moved;
    slot.mark = Mark::Staged;
    return {};
  }

  // Files neither in place nor staged, whose staged file (if it can be named)
  // is not right either.
  [[nodiscard]] std::size_t count_missing_package_files() const {
    std::size_t missing = 0;
    for (const auto& [key, slot] : slots_) {
      if (slot.mark != Mark::None) continue;
      const auto staged = check_manifest_path(staging_, slot.file->path);
      if (!staged || !file_matches_quiet(*staged, slot.file->sha256, slot.file->size)) ++missing;
    }
    return missing;
  }

  std::expected<void, GameError> move_staged_files() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (stop_.load()) return std::unexpected(GameError::cancelled());
      PackageSlot& slot = slots_.at(keys_[i]);
      if (slot.mark == Mark::None) continue;
      const ManifestFile& file = *slot.file;
      const bool program = runs_as_program(keys_[i], file);
      // A file already in place needs no move; only its execute bits may be missing.
      if (slot.mark == Mark::InPlace && !program) continue;

      auto target = check_manifest_path(root_, file.path);
      if (!target) return std::unexpected(std::move(target.error()));
      if (auto guarded = check_guard(*target); !guarded) return guarded;
      if (slot.mark == Mark::InPlace) {
        if (auto made = make_executable(*target); !made) return made;
        continue;
      }
      auto staged = check_manifest_path(staging_, file.path);
      if (!staged) return std::unexpected(std::move(staged.error()));
      if (program) {
        if (auto made = make_executable(*staged); !made) return made;
      }
      if (auto moved = move_into_place(*staged, *target); !moved) return moved;
      // A manifest naming the file twice moves it once.
      slot.mark = Mark::InPlace;
    }
    return {};
  }

  const fs::path& root_;
  const fs::path& staging_;
  const std::vector<ManifestFile>& files_;
  const WritePathGuard& guard_;
  const ExtractionProgress& progress_;
  const std::atomic<bool>& stop_;

  std::vector<std::string> keys_;  // of files_, in manifest order
  std::unordered_map<std::string, PackageSlot> slots_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

std::expected<void, GameError> install_package_zip(const fs::path& root, const fs::path& package,
                                                   const fs::path& staging, const std::vector<ManifestFile>& files,
                                                   const WritePathGuard& guard, const ExtractionProgress& progress,
                                                   const std::atomic<bool>& stop) {
  return PackageInstall(root, staging, files, guard, progress, stop).run(package);
}

}  // namespace tesk::game
