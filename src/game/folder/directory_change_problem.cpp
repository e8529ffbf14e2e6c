/*
 * Decides whether a folder may become the game folder and puts the reason into words when it may
 * not. directory_problem first compares resolved paths for overlap with the current folder and the
 * launcher's own, then looks at the target on disk, and the first finding wins. Failed file system
 * queries travel separately as error codes, so callers can tell "not allowed" from "could not find
 * out".
 */
#include "game/folder/directory_change_problem.h"

#include <algorithm>

#include "core/paths.h"
#include "core/try.h"
#include "game/folder/directory.h"
#include "platform/executable_path.h"

namespace tesk::game {

namespace fs = std::filesystem;

std::string_view folder_problem_word(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::SameAsCurrent:
      return "sameAsCurrent";
    case FolderProblem::OverlapsCurrent:
      return "overlapsCurrent";
    case FolderProblem::OverlapsLauncher:
      return "overlapsLauncher";
    case FolderProblem::NotADirectory:
      return "notADirectory";
    case FolderProblem::NotEmpty:
      return "notEmpty";
  }
  // Each listed value returns above; this line only serves a value outside the enum.
  return "notEmpty";
}

std::string_view folder_problem_name(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::SameAsCurrent:
      return "SameAsCurrent";
    case FolderProblem::OverlapsCurrent:
      return "OverlapsCurrent";
    case FolderProblem::OverlapsLauncher:
      return "OverlapsLauncher";
    case FolderProblem::NotADirectory:
      return "NotADirectory";
    case FolderProblem::NotEmpty:
      return "NotEmpty";
  }
  return "NotEmpty";
}

namespace {

// The components that carry a name; a trailing separator gives none.
std::vector<fs::path> named_components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

bool paths_overlap(const fs::path& a, const fs::path& b) {
  const auto left = named_components(a);
  const auto right = named_components(b);
  const std::size_t shared = std::min(left.size(), right.size());
  // /g/MC and /g/MC/mods agree in all three shared components (/, g, MC) and overlap. A path
  // without components shares none and so overlaps everything.
  for (std::size_t i = 0; i < shared; ++i)
    if (left[i].native() != right[i].native()) return false;
  return true;
}

std::vector<fs::path> launcher_folders() {
  std::vector<fs::path> folders{core::data_root()};
  // When the system does not tell the executable's path, only the data folder is checked.
  if (auto program = platform::executable_path()) folders.push_back(program->parent_path());
  return folders;
}

std::expected<std::optional<FolderProblem>, std::error_code> directory_problem(const fs::path& current,
                                                                               const fs::path& target,
                                                                               const std::vector<fs::path>& launcher) {
  // Folder names are compared as the file system names them: Linux file
  // systems are case-sensitive, so /g/MC and /g/mc are two folders.
  const auto c = TESK_TRY(canonical_game_root(current));
  // Both sides need the same resolved form, because paths_overlap compares names and never asks
  // the file system.
  const auto t = TESK_TRY(canonical_game_root(target));

  if (paths_overlap(t, c)) {
    // Overlapping paths agree in every shared component, so an equal number of components means
    // the same folder and an unequal one means nesting.
    const bool same = named_components(t).size() == named_components(c).size();
    return same ? FolderProblem::SameAsCurrent : FolderProblem::OverlapsCurrent;
  }
  for (const auto& folder : launcher) {
    const auto canonical = TESK_TRY(canonical_game_root(folder));
    // Refuses both directions: a target inside a launcher folder and a target that contains one.
    if (paths_overlap(t, canonical)) return FolderProblem::OverlapsLauncher;
  }

  std::error_code error;
  const auto status = fs::status(target, error);
  // A missing target or a failed query is no finding here and goes on to the tests below.
  if (!error && fs::exists(status) && !fs::is_directory(status)) return FolderProblem::NotADirectory;
  // Accepted although the folder is not empty. The mode decides later: use_existing needs this
  // game, while move_game refuses the target if the old folder holds anything.
  if (game_installed(target)) return std::nullopt;
  const auto empty = TESK_TRY(folder_is_empty(target));
  if (empty) return std::nullopt;
  return FolderProblem::NotEmpty;
}

}  // namespace tesk::game
