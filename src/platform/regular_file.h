#pragma once
// Reading one regular file of bounded size, decided on the opened file itself,
// so that what was checked is what is read.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace tesk::platform {

enum class LastLink { Follow, Refuse };

// The bytes of a regular file of at most `most` bytes. One that claims more is
// refused without being read (file_too_large), and so is one that turns out
// longer while it is read (procfs files claim 0). Anything else is refused
// (invalid_argument) without waiting: a FIFO is opened without waiting for a
// writer. With LastLink::Refuse a link as the last part of the path fails with
// ELOOP instead of being followed.
[[nodiscard]] std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                                            std::size_t most,
                                                                            LastLink links = LastLink::Follow);

}  // namespace tesk::platform
