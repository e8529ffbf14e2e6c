/*
 * Computes SHA-256 and MD5 digests through OpenSSL and writes SHA-256 results as lower-case hex.
 * The one-shot, file and token functions all end in the incremental Sha256 class, whose finish
 * passes through hex_lower; md5_digest bypasses it and returns raw bytes. A missing algorithm or
 * failed random draw throws, while file errors come back as error codes.
 */
#include "core/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <span>
#include <stdexcept>

#include "core/read_buffer.h"

namespace tesk::core {

std::string hex_lower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xAF would be negative and index outside the table;
    // unsigned, it gives 10 and 15, "af".
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

struct Sha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(context); }
  void start() {
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
      throw std::runtime_error("SHA-256 is not available");
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { state_->start(); }
Sha256::~Sha256() = default;
// A moved-from object has no state left: it may only be assigned to or destroyed.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()); }

std::string Sha256::finish_hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &length);
  // A finalized context takes no more data until it is initialized again; the digest is already in
  // the local array.
  state_->start();
  // Only the first length bytes count: 32 for SHA-256, hence 64 digits.
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish_hex();
}

std::string md5_digest(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 is not available");
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string random_state_token() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("the system's random source failed");
  return sha256_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {

// Files are read through one buffer per thread, made once and never cleared:
// a fresh 1 MiB buffer per file cost a new mapping, its page faults and its
// zero-fill every time, an eighth of a full check of the game files. 128 KiB
// reads keep the copy out of the page cache within the L2 cache.
std::span<char> file_read_buffer() {
  // The span belongs to the calling thread, and its next file read overwrites the contents.
  thread_local const ReadBuffer buffer(std::size_t{128} << 10);
  return buffer.span();
}

}  // namespace

std::expected<std::string, std::error_code> sha256_file_hex(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // errno is taken at once, before another call can change it.
  if (file == nullptr) return std::unexpected(std::error_code(errno, std::generic_category()));
  const std::span<char> buffer = file_read_buffer();
  Sha256 hash;
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) hash.update({buffer.data(), got});
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::unexpected(std::error_code(EIO, std::generic_category()));
  return hash.finish_hex();
}

}  // namespace tesk::core
