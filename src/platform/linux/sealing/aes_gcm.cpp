/*
 * Seals and unseals texts with AES-256-GCM through OpenSSL, and makes the keys and turns them into
 * hex and back. Sealing writes version, nonce, ciphertext and tag into one string; unsealing cuts
 * the same layout apart and returns the text when the tag matches. Failures come back as messages,
 * and buffers of a failed cipher run are wiped first.
 */
#include "platform/linux/sealing/aes_gcm.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <memory>

namespace tesk::platform::sealing {
namespace {

constexpr unsigned char kVersion = 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// 1 + 12 + 16 = 29, so a text of 5 bytes seals to 34.
constexpr std::size_t kOverhead = 1 + kNonceSize + kTagSize;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext new_context() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

// A plain memset on memory about to be dropped may be optimized away; OPENSSL_cleanse is not.
SealingKey::~SealingKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::expected<SealingKey, std::string> random_sealing_key() {
  SealingKey key;
  if (RAND_bytes(key.data(), static_cast<int>(kKeySize)) != 1) return std::unexpected("no secure random bytes");
  return key;
}

std::string key_to_hex(const SealingKey& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(kKeySize * 2);
  for (std::size_t i = 0; i < kKeySize; ++i) {
    // High half first: the byte 0xa7 becomes "a7". key_from_hex relies on this order.
    hex.push_back(kDigits[key.data()[i] >> 4]);
    hex.push_back(kDigits[key.data()[i] & 0x0f]);
  }
  return hex;
}

// Takes upper-case digits too, although key_to_hex writes lower case. Null and a wrong length are
// refused before a digit is read, so the loop stays within the text.
std::expected<SealingKey, std::string> key_from_hex(const char* hex) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex == nullptr || std::strlen(hex) != kKeySize * 2) return std::unexpected("the stored key has the wrong length");
  SealingKey key;
  for (std::size_t i = 0; i < kKeySize; ++i) {
    const int high = digit(hex[2 * i]);
    const int low = digit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::unexpected("the stored key is not hex text");
    key.data()[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return key;
}

std::expected<std::string, std::string> seal_with_key(const SealingKey& key, std::string_view plain) {
  // OpenSSL takes lengths as int; this bound keeps the casts below and the sealed size within it.
  if (plain.size() > static_cast<std::size_t>(INT_MAX) - kOverhead) return std::unexpected("too much data to seal");
  std::string sealed(kOverhead + plain.size(), '\0');
  unsigned char* out = bytes_of(sealed);
  out[0] = kVersion;
  unsigned char* nonce = out + 1;
  unsigned char* cipher_text = nonce + kNonceSize;
  unsigned char* tag = cipher_text + plain.size();
  // Each call needs a fresh nonce: GCM loses both secrecy and tamper detection when one repeats
  // under the same key.
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return std::unexpected("no secure random bytes");

  const auto context = new_context();
  int length = 0;
  // The order is fixed: key and nonce, then the version byte as associated data (no output
  // buffer), then the text, and the tag once the final call is done.
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, out, 1) != 1 ||
      EVP_EncryptUpdate(context.get(), cipher_text, &length, bytes_of(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), cipher_text + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) != 1) {
    OPENSSL_cleanse(sealed.data(), sealed.size());
    return std::unexpected("the cipher failed");
  }
  return sealed;
}

std::expected<std::string, std::string> unseal_with_key(const SealingKey& key, std::string_view sealed) {
  // The lower bound also keeps text_size below from wrapping around zero.
  if (sealed.size() < kOverhead || sealed.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected("the sealed data has the wrong size");
  const unsigned char* in = bytes_of(sealed);
  if (in[0] != kVersion) return std::unexpected("the sealed data has an unknown version");
  const unsigned char* nonce = in + 1;
  const unsigned char* cipher_text = nonce + kNonceSize;
  const std::size_t text_size = sealed.size() - kOverhead;
  // OpenSSL's tag setter takes a non-const pointer; hand it a copy.
  unsigned char tag[kTagSize];
  std::memcpy(tag, cipher_text + text_size, kTagSize);

  std::string plain(text_size, '\0');
  const auto context = new_context();
  int length = 0;
  int final_length = 0;
  // The text is decrypted before it is verified: the final call compares the tag, which therefore
  // has to be set before it. The version byte must go in as associated data just as in
  // seal_with_key, or no tag would match.
  const bool ok =
      context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, in, 1) == 1 &&
      EVP_DecryptUpdate(context.get(), bytes_of(plain), &length, cipher_text, static_cast<int>(text_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
      EVP_DecryptFinal_ex(context.get(), bytes_of(plain) + length, &final_length) == 1;
  if (!ok) {
    // What was decrypted up to here has not passed the tag check, so it is wiped and not returned.
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::unexpected("the sealed data does not belong to this key or was altered");
  }
  return plain;
}

}  // namespace tesk::platform::sealing
