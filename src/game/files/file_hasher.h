#pragma once
// The one place where the check and the stamps read file content. Tests hand
// in a counting hasher to prove which files were read.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tesk::game {

class FileHasher {
 public:
  virtual ~FileHasher() = default;
  // 64 lower-case hex digits of the file's content, or the system's error.
  [[nodiscard]] virtual std::expected<std::string, std::error_code> sha256(const std::filesystem::path& path) const = 0;
};

// Streams the file through OpenSSL's SHA-256.
[[nodiscard]] const FileHasher& system_file_hasher();

// A digest text equals the manifest's when both have the same length and are
// equal with ASCII letters compared without case.
[[nodiscard]] bool same_digest(std::string_view a, std::string_view b);

// A regular file, itself no link, of the size, whose content hashes to the
// digest. The length comes first, so a file of the wrong size is never read;
// any failure counts as no match.
[[nodiscard]] bool file_content_matches(const std::filesystem::path& path, std::string_view sha256, std::uint64_t size,
                                        const FileHasher& hasher = system_file_hasher());

}  // namespace tesk::game
