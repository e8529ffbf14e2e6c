/*
 * Decides whether a file on disk has an expected size and digest, with the hashing behind an
 * interface so that a caller can pass its own hasher.
 */
#include "game/files/file_hasher.h"

#include "core/ascii.h"
#include "core/digest.h"

namespace tesk::game {
namespace {

class SystemFileHasher final : public FileHasher {
 public:
  std::expected<std::string, std::error_code> sha256(const std::filesystem::path& path) const override {
    return core::sha256_file_hex(path);
  }
};

}  // namespace

const FileHasher& system_file_hasher() {
  static const SystemFileHasher hasher;  // stateless
  return hasher;
}

bool same_digest(std::string_view a, std::string_view b) { return core::equals_ignoring_ascii_case(a, b); }

bool file_content_matches(const std::filesystem::path& path, std::string_view sha256, std::uint64_t size,
                          const FileHasher& hasher) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  // A link is refused, and any error counts as no match. The cheap size test comes first, so a
  // file of the wrong length is never hashed.
  if (error || status.type() != std::filesystem::file_type::regular) return false;
  const auto length = std::filesystem::file_size(path, error);
  if (error || length != size) return false;
  const auto digest = hasher.sha256(path);
  return digest && same_digest(*digest, sha256);
}

}  // namespace tesk::game
