#pragma once
// Replacing a file so that its bytes are on the disk when the call returns, and
// removing the temporary files such replacements leave when they are cut short.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tesk::platform {

// Creates the temporary file, which must not exist yet (a file or a link at
// that path is refused, never followed), writes all bytes, flushes them to
// storage and renames it over the target. The temporary file is locked from
// its creation to the rename, so remove_unlocked_file never takes it from a
// live writer. std::errc::file_exists when the name is taken: pick another.
// On any failure the temporary file is gone and the target untouched.
[[nodiscard]] std::error_code replace_file_durably(const std::filesystem::path& temporary,
                                                   const std::filesystem::path& target, std::string_view bytes);

// Removes the regular file at the path unless a writer holds its lock; a link
// or anything but a regular file stays. True when it was removed.
bool remove_unlocked_file(const std::filesystem::path& path);

}  // namespace tesk::platform
