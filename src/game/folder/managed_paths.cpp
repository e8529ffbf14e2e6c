/*
 * Turns path text from a manifest into a location below the game root, and tells whether a
 * location on disk may be written. The text half splits, normalizes and filters a path without
 * touching the disk; its three public forms share one parser, so they accept and refuse the same
 * input. The disk half walks from the root down to the target looking for links and misplaced
 * files or folders, and the guard turns that finding into an error.
 */
#include <array>

#include "core/text.h"
#include "game/folder/directory.h"

namespace tesk::game {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> kManagedRoots = {"minecraft", "libraries", "natives", "assets", "java"};

GameError manifest_invalid(std::string_view message, std::string_view text) {
  std::string detail(message);
  detail += ": ";
  detail += text;
  return GameError::text(GameErrorKind::ManifestInvalid, std::move(detail));
}

bool has_control_character(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would compare below
    // 0x20; the cast keeps such names allowed.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// Needs at least one part, because of front(). Matching is exact and case-sensitive: "assets/a"
// passes, "Assets/a" and "game/options.txt" do not.
bool is_managed(const std::vector<std::string_view>& parts) {
  if (parts.size() >= 3 && parts[0] == "game" && parts[1] == "tesk" && parts[2] == "external") return true;
  for (const auto root : kManagedRoots) {
    if (parts.front() == root) return true;
  }
  return false;
}

// The components below the game root that the manifest path names, as views
// of the text; a backslash separates as a slash does.
std::expected<std::vector<std::string_view>, GameError> manifest_parts(std::string_view text) {
  // Has to come first: text.front() below needs at least one character.
  if (core::is_blank(text)) return std::unexpected(manifest_invalid("Manifest contains an empty path", text));
  const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
  constexpr std::string_view kEscapes = "Manifest path escapes the game root";
  // A colon is refused anywhere, since "C:/x" starts with no separator yet names a drive on
  // Windows.
  if (is_separator(text.front()) || text.find(':') != std::string_view::npos) {
    return std::unexpected(manifest_invalid(kEscapes, text));
  }
  // The system cuts a name at a NUL and a control character is never a real
  // game file name; either would let the manifest write somewhere else than it says.
  if (has_control_character(text)) {
    return std::unexpected(manifest_invalid("Manifest path contains a control character", text));
  }
  std::vector<std::string_view> kept;
  kept.reserve(8);
  std::size_t begin = 0;
  // The bound is <= so that a trailing separator yields one last empty part, which is skipped.
  // "assets/" has size 7: begin goes 0, 7, then 8, which ends the loop.
  while (begin <= text.size()) {
    std::size_t end = begin;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const std::string_view part = text.substr(begin, end - begin);
    begin = end + 1;
    if (part.empty() || part == ".") continue;
    // ".." takes back the part before it, and one with nothing left to take back is refused.
    // "minecraft/../assets/a" becomes assets/a, while "minecraft/../../a" fails at the second
    // "..".
    if (part == "..") {
      if (kept.empty()) return std::unexpected(manifest_invalid(kEscapes, text));
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  // Text such as "." or "assets/.." names the root itself, which is no file; is_managed also
  // relies on a non-empty list.
  if (kept.empty()) return std::unexpected(manifest_invalid(kEscapes, text));
  // Judged after ".." is resolved, so "assets/../saves/a" counts as saves/a and is refused.
  if (!is_managed(kept)) return std::unexpected(manifest_invalid("Manifest cannot update personal game data", text));
  return kept;
}

// The components of path below root, or nothing when path is not under root.
std::optional<std::vector<fs::path>> components_below(const fs::path& root, const fs::path& path) {
  // Whole components are compared, so /games/ab is not below /games/a. Nothing is resolved here: a
  // ".." in path stays a component.
  auto at = path.begin();
  for (const auto& part : root) {
    if (part.empty()) continue;  // a trailing separator
    while (at != path.end() && at->empty()) ++at;
    if (at == path.end() || *at != part) return std::nullopt;
    ++at;
  }
  std::vector<fs::path> below;
  for (; at != path.end(); ++at) {
    if (!at->empty() && *at != ".") below.push_back(*at);
  }
  return below;
}

}  // namespace

std::expected<std::string, GameError> check_manifest_path_text(const fs::path& root, std::string_view text) {
  auto parts = manifest_parts(text);
  if (!parts) return std::unexpected(std::move(parts.error()));
  // Joined as text: what root / part / ... gives, without parsing the path
  // again at every step.
  std::string out = root.native();
  for (const auto part : *parts) {
    // A root that already ends in a separator gets no second one: "/" and "assets/a" give
    // "/assets/a".
    if (!out.empty() && out.back() != fs::path::preferred_separator) out += fs::path::preferred_separator;
    out += part;
  }
  return out;
}

std::expected<fs::path, GameError> check_manifest_path(const fs::path& root, std::string_view text) {
  auto resolved = check_manifest_path_text(root, text);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  return fs::path(std::move(*resolved));
}

// Spellings that differ only in separators, "." or ".." steps give the same text: "assets\a" and
// "./assets//a" both give "assets/a". PackageInstall relies on this when it matches ZIP entries to
// manifest files by key.
std::expected<std::string, GameError> manifest_relative_path(const fs::path& /*root*/, std::string_view text) {
  // The kept components are exactly what check_manifest_path appends to the root.
  auto parts = manifest_parts(text);
  if (!parts) return std::unexpected(std::move(parts.error()));
  std::string out;
  for (const auto part : *parts) {
    if (!out.empty()) out += '/';
    out += core::utf8_lossy(part);
  }
  return out;
}

std::expected<PathState, std::error_code> classify_game_path(const fs::path& root, const fs::path& path) {
  std::error_code error;
  // status follows links, so a root that is itself a link to a folder is accepted; only links
  // below it count as redirected.
  const auto root_status = fs::status(root, error);
  if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(error);
  if (!fs::exists(root_status)) {
    // A root that is a dangling link is blocked, not merely missing.
    std::error_code link_error;
    const auto link_status = fs::symlink_status(root, link_error);
    return !link_error && fs::is_symlink(link_status) ? PathState::Blocked : PathState::Missing;
  }
  if (!fs::is_directory(root_status)) return PathState::Blocked;

  const auto below = components_below(root, path);
  // A path outside the root is an error of the call, not a state. It is noticed only once the root
  // is known to be a folder; with a missing root the answer is Missing for any path.
  if (!below) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  fs::path at = root;
  for (std::size_t i = 0; i < below->size(); ++i) {
    at /= (*below)[i];
    const auto status = fs::symlink_status(at, error);
    if (error) {
      // Nothing can exist below a missing component, so a missing parent folder ends the walk as
      // well.
      if (error == std::errc::no_such_file_or_directory) return PathState::Missing;
      return std::unexpected(error);
    }
    // symlink_status reports the link itself, not its target. Without this test a link as the last
    // component would pass as Fine.
    if (fs::is_symlink(status)) return PathState::Redirected;
    const bool last = i + 1 == below->size();
    // For /g/assets/a under /g, assets must be a folder and a must not be one.
    if (!last && !fs::is_directory(status)) return PathState::Blocked;
    if (last && fs::is_directory(status)) return PathState::Blocked;
  }
  // A path equal to the root has no components to walk and ends here too.
  return PathState::Fine;
}

std::expected<void, GameError> guard_game_path(const fs::path& root, const fs::path& path) {
  const auto state = classify_game_path(root, path);
  if (!state) return std::unexpected(GameError::io(state.error()));
  switch (*state) {
    case PathState::Redirected:
      return std::unexpected(
          GameError::text(GameErrorKind::UnsafePath, "Refusing to use a redirected game path: " + path_text(path)));
    case PathState::Blocked:
      return std::unexpected(
          GameError::text(GameErrorKind::UnsafePath, "Refusing to use a blocked game path: " + path_text(path)));
    case PathState::Fine:
    // Missing is accepted, so a file that is yet to be written passes the guard.
    case PathState::Missing:
      break;
  }
  return {};
}

// The separator test keeps "assets2/a" out of "assets", and the size test makes that index valid.
// The folder itself does not count as under it, and folder must come without a trailing separator.
bool is_under_folder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) &&
         (path[folder.size()] == '\\' || path[folder.size()] == '/');
}

bool any_under_folders(const std::vector<std::string>& paths, std::string_view folder_a, std::string_view folder_b) {
  for (const auto& path : paths) {
    if (is_under_folder(path, folder_a) || is_under_folder(path, folder_b)) return true;
  }
  return false;
}

}  // namespace tesk::game
