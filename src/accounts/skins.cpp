/*
 * Decodes skin PNGs under one size and dimension rule, derives a content id from the pixels, and
 * writes or deletes the picture files of an account name. Both store calls take the same path:
 * check and decode, write the original PNG bytes, then draw the head from the decoded pixels. A
 * rejected skin therefore leaves the files as they were. The two writes are separate, so when the
 * head fails the new skin stays on disk and the error is returned.
 */
#include "accounts/skins.h"

#include <system_error>

#include "accounts/view.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/try.h"

namespace tesk::accounts {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSkinWidth = 64;
// Passed to the decoder along with the width; a 64 x 48 picture is within it, so decode_skin still
// tests for exactly 32 or 64.
constexpr std::uint32_t kSkinMaxHeight = 64;

// The one rule behind both checks; only the failure key differs.
core::Result<SkinImage> decode_skin(std::string_view bytes, std::string_view key) {
  // Tested before decoding, so oversized input costs no decoding work; exactly 1,048,576 bytes
  // still passes.
  if (bytes.size() > kMaxSkinBytes) return std::unexpected(core::error_key(key));
  auto image = decode_png_rgba(bytes, kSkinWidth, kSkinMaxHeight);
  if (!image || image->width != kSkinWidth || (image->height != 32 && image->height != 64))
    return std::unexpected(core::error_key(key));
  // Dereferencing gives an lvalue, so without the move the whole pixel buffer would be copied into
  // the result.
  return std::move(*image);
}

// A file we may read whole as a skin: regular, and no bigger than a skin can be.
bool fits_as_skin_file(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return false;
  const auto size = fs::file_size(file, error);
  // When the size cannot be read, the error code is set and the file is refused; the overloads
  // taking a code report failures without throwing.
  return !error && size <= kMaxSkinBytes;
}

core::Result<void> write_picture(const std::optional<fs::path>& path, std::string_view bytes) {
  if (!path) return std::unexpected(core::error_io("io", std::make_error_code(std::errc::invalid_argument)));
  if (auto written = core::write_atomic(*path, bytes); !written)
    return std::unexpected(core::error_io("io", written.error()));
  return {};
}

// The byte order is fixed by the shifts, not by the host: 64 becomes 40 00 00 00 in hex
// everywhere, which keeps ids equal across machines.
void append_u32_le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

core::Result<SkinImage> decode_skin_png(std::string_view bytes) { return decode_skin(bytes, "skin.invalid"); }

core::Result<SkinImage> check_skin_png(std::string_view bytes) { return decode_skin(bytes, "login.invalidSkin"); }

std::string skin_id(const SkinImage& skin) {
  std::string data;
  data.reserve(8 + skin.pixels.size());
  append_u32_le(data, skin.width);
  append_u32_le(data, skin.height);
  // Adding to i rather than subtracting from the size keeps an empty buffer from wrapping round;
  // an incomplete last pixel is left out.
  for (std::size_t i = 0; i + 3 < skin.pixels.size(); i += 4) {
    // Colour hidden under alpha 0 cannot be seen, so 255,0,0,0 hashes like 0,0,0,0 and two skins
    // that look the same share an id.
    if (skin.pixels[i + 3] == 0) {
      data.append(4, '\0');
    } else {
      data.append(reinterpret_cast<const char*>(&skin.pixels[i]), 4);
    }
  }
  return core::sha256_hex(data).substr(0, 20);
}

core::Result<void> render_head(std::string_view name, const SkinImage& skin) {
  auto png = encode_png_rgba(head_picture(skin));
  if (!png) return std::unexpected(core::error_text("io", png.error()));
  return write_picture(head_path(name), *png);
}

core::Result<void> check_skin_file(const fs::path& file) {
  if (!fits_as_skin_file(file)) return std::unexpected(core::error_key("login.invalidSkin"));
  auto bytes = core::read_file_at_most(file, kMaxSkinBytes);
  if (!bytes) return std::unexpected(core::error_key("login.invalidSkin"));
  // Only the verdict matters here; the decoded image is dropped and a failure returns at once.
  TESK_TRY(check_skin_png(*bytes));
  return {};
}

core::Result<void> store_account_skin_file(std::string_view name, const fs::path& file) {
  // The path comes from the page: never read more than a skin can hold, even
  // where the file's size says nothing (procfs).
  if (!fits_as_skin_file(file)) return std::unexpected(core::error_key("login.invalidSkin"));
  auto bytes = core::read_file_at_most(file, kMaxSkinBytes);
  if (!bytes) return std::unexpected(core::error_key("login.invalidSkin"));
  auto skin = TESK_TRY(check_skin_png(*bytes));
  // Writes the very bytes that were checked above instead of reading the file again, so a file
  // changed meanwhile cannot slip in unchecked.
  if (auto stored = write_picture(account_skin_path(name), *bytes); !stored) return stored;
  return render_head(name, skin);
}

core::Result<void> store_profile_skin(std::string_view name, std::string_view png) {
  auto skin = TESK_TRY(check_skin_png(png));
  if (auto stored = write_picture(profile_skin_path(name), png); !stored) return stored;
  return render_head(name, skin);
}

std::optional<SkinImage> decode_optional_skin(const std::optional<std::string>& png) {
  if (!png) return std::nullopt;
  auto skin = decode_skin_png(*png);
  if (!skin) return std::nullopt;
  return std::move(*skin);
}

std::optional<std::string> optional_skin_id(const std::optional<SkinImage>& skin) {
  if (!skin) return std::nullopt;
  return skin_id(*skin);
}

void delete_account_pictures(std::string_view name) {
  for (const auto& path : {head_path(name), account_skin_path(name), profile_skin_path(name)}) {
    if (!path) continue;
    std::error_code ignored;
    fs::remove(*path, ignored);
  }
}

}  // namespace tesk::accounts
