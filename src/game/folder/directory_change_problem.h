#pragma once
// Whether a folder can become the game folder: the checks shared by the plan
// and the start of a change.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace tesk::game {

// In the order in which they are tested.
enum class FolderProblem { SameAsCurrent, OverlapsCurrent, OverlapsLauncher, NotADirectory, NotEmpty };

// "sameAsCurrent", as the plan shows it.
[[nodiscard]] std::string_view folder_problem_word(FolderProblem problem);
// "SameAsCurrent", as the detail of "directory.invalid" shows it.
[[nodiscard]] std::string_view folder_problem_name(FolderProblem problem);

// True when one path is the other or lies inside it, compared component by
// component (so /g/MC2 is not inside /g/MC) and byte for byte, as the Linux
// file systems name folders.
[[nodiscard]] bool paths_overlap(const std::filesystem::path& a, const std::filesystem::path& b);

// The data folder, and the folder of the launcher's executable when the system
// tells it.
[[nodiscard]] std::vector<std::filesystem::path> launcher_folders();

// The first problem of the target, none when it can be used; an I/O error when
// a folder cannot be resolved or the target cannot be listed.
[[nodiscard]] std::expected<std::optional<FolderProblem>, std::error_code> directory_problem(
    const std::filesystem::path& current, const std::filesystem::path& target,
    const std::vector<std::filesystem::path>& launcher);

}  // namespace tesk::game
