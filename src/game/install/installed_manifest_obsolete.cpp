// The files a new installation leaves behind, and the full-package folder's
// clean-up after an installation.

#include <algorithm>
#include <locale>
#include <stdexcept>
#include <unordered_set>

#include "core/ascii.h"
#include "core/files.h"
#include "core/text.h"
#include "game/folder/directory.h"
#include "game/install/installed_manifest.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

// Lower-cases with the Unicode tables of the C.UTF-8 locale, which the C
// library always carries; the process-wide locale is left alone.
const std::ctype<wchar_t>* unicode_ctype() {
  // Built once, on first use, and kept until the program ends; the facet pointer returned below
  // borrows from it and stays valid for that reason.
  static const std::locale locale = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (const std::runtime_error&) {
      return std::locale::classic();  // ASCII only, still consistent
    }
  }();
  return &std::use_facet<std::ctype<wchar_t>>(locale);
}

// True when path continues folder by at least one component.
bool lies_within(const fs::path& path, const fs::path& folder) {
  // Compares whole components, not characters: "mods/a.jar" lies within "mods", while
  // "mods2/a.jar" does not. The folder itself is not within itself, because nothing is left after
  // its last component.
  auto at = path.begin();
  for (const auto& part : folder) {
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  return at != path.end();
}

bool is_lower_hex(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, core::is_lower_hex_digit);
}

// "<sha>.zip", "<sha>.zip.unpacked" or "<sha>.zip.<sha>.download".
bool is_package_leftover(std::string_view name) {
  constexpr std::string_view kZip = ".zip";
  // The length test comes first so that the cuts below stay in range: 64 digits and ".zip" make 68
  // characters at least.
  if (name.size() < 64 + kZip.size() || !is_lower_hex(name.substr(0, 64))) return false;
  name.remove_prefix(64);
  if (!name.starts_with(kZip)) return false;
  name.remove_prefix(kZip.size());
  if (name.empty() || name == ".unpacked") return true;
  constexpr std::string_view kDownload = ".download";
  // After ".zip" a partial download has exactly 1 + 64 + 9 = 74 characters left, so the whole name
  // is 142 long. The size is tested before front and substr read from the rest.
  return name.size() == 1 + 64 + kDownload.size() && name.front() == '.' && is_lower_hex(name.substr(1, 64)) &&
         name.ends_with(kDownload);
}

}  // namespace

std::string manifest_path_key(const fs::path& resolved) {
  const std::string text = path_text(resolved);
  const auto* ctype = unicode_ctype();
  std::string key;
  key.reserve(text.size());
  // Steps by whole scalars, not bytes, since a letter beyond ASCII takes several bytes and its
  // lower-case form may take a different number.
  for (std::size_t at = 0; at < text.size();) {
    const auto scalar = core::next_utf8_scalar(text, at);
    at += scalar.length;
    const auto c = scalar.value;
    if (c < 0x80) {
      key += core::to_lower_ascii(static_cast<char>(c));
    } else {
      core::append_utf8(key, static_cast<char32_t>(ctype->tolower(static_cast<wchar_t>(c))));
    }
  }
  return key;
}

std::expected<std::vector<fs::path>, GameError> plan_obsolete_files(const fs::path& root,
                                                                    const std::vector<ManifestFile>& new_files) {
  const auto old = read_installed_manifest(root);
  // A missing receipt ends the plan before the new files are looked at, so their path errors are
  // not reported in that case.
  if (!old) return std::vector<fs::path>{};

  // Both collections must be complete before the old files are walked, because an old file may
  // match any new one.
  std::unordered_set<std::string> kept;
  std::vector<fs::path> extract_folders;
  for (const auto& file : new_files) {
    auto resolved = check_manifest_path(root, file.path);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    kept.insert(manifest_path_key(*resolved));
    // An extractTo of nothing but whitespace counts as none and protects no folder.
    if (file.extractTo && !core::trim_unicode_whitespace(*file.extractTo).empty()) {
      auto folder = check_manifest_path(root, *file.extractTo);
      if (!folder) return std::unexpected(std::move(folder.error()));
      extract_folders.push_back(std::move(*folder));
    }
  }

  std::vector<fs::path> obsolete;
  std::unordered_set<std::string> met;
  for (const auto& file : old->files) {
    // An old entry that is no longer a valid path is never touched.
    auto resolved = check_manifest_path(root, file.path);
    if (!resolved) continue;
    auto key = manifest_path_key(*resolved);
    // The second test drops repeats: "Mods/A.jar" and "mods/a.jar" share a key, so the first is
    // listed and the other skipped. The key is moved from only after the lookup in kept.
    if (kept.contains(key) || !met.insert(std::move(key)).second) continue;
    // The new installation unpacks into these folders.
    if (std::ranges::any_of(extract_folders, [&](const fs::path& folder) { return lies_within(*resolved, folder); })) {
      continue;
    }
    std::error_code error;
    // Looks at the entry itself and not at a link's target, so a link is recognised and left out.
    const auto status = fs::symlink_status(*resolved, error);
    if (error || !fs::exists(status) || fs::is_directory(status) || fs::is_symlink(status)) continue;
    // The entry itself is known not to be a link by now. A redirected path fails the whole plan
    // instead of skipping one file, and what was collected so far is dropped.
    const auto state = classify_game_path(root, *resolved);
    if (!state) return std::unexpected(GameError::io(state.error()));
    if (*state == PathState::Redirected) {
      return std::unexpected(
          GameError::text(GameErrorKind::UnsafePath,
                          "Refusing to clean an obsolete file through a redirected path: " + path_text(*resolved)));
    }
    obsolete.push_back(std::move(*resolved));
  }
  return obsolete;
}

void clean_package_folder(const fs::path& root) {
  const fs::path folder = root / ".launcher" / "bootstrap";
  std::error_code error;
  const auto status = fs::symlink_status(folder, error);
  // A linked folder is left alone, so the removals below do not reach into its target.
  if (error || fs::is_symlink(status)) return;

  // Names first, removals after: the listing is not disturbed by them.
  std::vector<fs::path> leftovers;
  fs::directory_iterator it(folder, error);
  // A folder that cannot be opened sets error and the loop never runs. A failure further on ends
  // the listing, but the names gathered until then are still removed.
  for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (is_package_leftover(path_text(path.filename()))) leftovers.push_back(path);
  }
  for (const auto& path : leftovers) (void)core::remove_path_best_effort(path);
}

}  // namespace tesk::game
