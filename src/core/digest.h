#pragma once
// SHA-256 and hex text.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace tesk::core {

[[nodiscard]] std::string hex_lower(std::string_view bytes);
[[nodiscard]] std::string sha256_hex(std::string_view bytes);
// The 16 raw bytes of MD5, for name-based UUIDs (never for integrity).
[[nodiscard]] std::string md5_digest(std::string_view bytes);

// 64 lower-case hex digits from 32 bytes of the system's secure random source.
[[nodiscard]] std::string random_state_token();

// Incremental SHA-256 for data that arrives in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // Lower-case hex digest; the object starts over afterwards.
  [[nodiscard]] std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The SHA-256 of a whole file, streamed.
[[nodiscard]] std::expected<std::string, std::error_code> sha256_file_hex(const std::filesystem::path& path);

}  // namespace tesk::core
