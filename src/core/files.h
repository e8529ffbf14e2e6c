#pragma once
// The one way files are replaced, and removal of a path with everything in it.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/regular_file.h"

namespace tesk::core {

using IoResult = std::expected<void, std::error_code>;

// Creates the parent folders, writes the bytes to a temporary file of this
// write's own beside the target (see is_temporary_name), makes it durable and
// renames it over the target. Either the old or the new content is there
// afterwards, never a mix, whoever else writes the file at the same moment; the
// temporary file is gone whatever fails. A writer that reads the file, changes
// it and writes it back still needs the file's lock (FileLocks).
[[nodiscard]] IoResult write_atomic(const std::filesystem::path& target, std::string_view bytes);

// Whether a file name has the form of write_atomic's temporary files:
// ".<target name>.<16 hex digits>.tesk-tmp".
[[nodiscard]] bool is_temporary_name(std::string_view name);

// Removes the temporary files that interrupted writes left in the folder (and
// in its sub-folders when recursive; links are never entered): only names of
// that form, only regular files, never one that a live write still holds.
// Answers how many went.
std::size_t sweep_stale_temporaries(const std::filesystem::path& folder, bool recursive);

[[nodiscard]] std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// The bytes of a regular file when there are at most `limit` of them, else
// std::errc::file_too_large: a file that claims more is not read at all, and
// no more than limit + 1 bytes are read whatever size the file claims (procfs
// reports 0 for files without end). Anything but a regular file (a folder, a
// FIFO, a device) is std::errc::invalid_argument; with LastLink::Refuse a
// link in the last place of the path is not followed (ELOOP).
[[nodiscard]] std::expected<std::string, std::error_code> read_file_at_most(
    const std::filesystem::path& path, std::size_t limit, platform::LastLink links = platform::LastLink::Follow);

// Removes a path and everything in it; links are removed, never entered.
// False when something stayed behind.
bool remove_path_best_effort(const std::filesystem::path& path);

// Deletes one entry as a file or an empty folder, clearing a write protection
// once if that is what stood in the way.
bool remove_entry_force(const std::filesystem::path& path, std::filesystem::perms perms);

}  // namespace tesk::core
