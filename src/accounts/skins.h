#pragma once
// Account skins and the heads drawn from them: the skin checks, the 128 x 128
// head picture, and the cached picture files of an account (see view.h for
// their paths). Nothing here takes a lock of Core; every call blocks.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/skin_png.h"
#include "core/errors.h"

namespace tesk::accounts {

// A skin as decoded: 64 x 32 or 64 x 64, 8-bit RGBA.
using SkinImage = RgbaImage;

// The largest skin file we read, picked or downloaded.
inline constexpr std::size_t kMaxSkinBytes = 1'048'576;

// The skin library's check: "skin.invalid" when over kMaxSkinBytes, not PNG, or
// not 64 wide and 32 or 64 high.
[[nodiscard]] core::Result<SkinImage> decode_skin_png(std::string_view bytes);
// The skin library's id: the first 20 hex digits of SHA-256 over the width and
// height (u32 little-endian) and the RGBA bytes, fully transparent pixels
// counted as four zero bytes.
[[nodiscard]] std::string skin_id(const SkinImage& skin);

// The accounts' check: the same rules, failing with "login.invalidSkin".
[[nodiscard]] core::Result<SkinImage> check_skin_png(std::string_view bytes);

// The face (8 x 8 at 8,8) with the hat layer (8 x 8 at 40,8) laid over it,
// each pixel scaled to a 16 x 16 block: 128 x 128 RGBA.
[[nodiscard]] RgbaImage head_picture(const SkinImage& skin);

// Writes the head of the skin to head_path(name). Replaced atomically, so the
// accounts view never reads half a picture. "io" on any failure, also for a
// name that has no picture path.
[[nodiscard]] core::Result<void> render_head(std::string_view name, const SkinImage& skin);

// An offline account's skin from a file: refused with "login.invalidSkin" when
// it cannot be read, is over kMaxSkinBytes (checked before reading it) or is no
// skin; stored unchanged at account_skin_path(name), then its head. "io" when a
// picture cannot be written.
[[nodiscard]] core::Result<void> store_account_skin_file(std::string_view name, const std::filesystem::path& file);

// A Microsoft profile's skin: checked, stored unchanged at profile_skin_path(name),
// then its head.
[[nodiscard]] core::Result<void> store_profile_skin(std::string_view name, std::string_view png);

// Nothing when there are no bytes or they are no skin.
[[nodiscard]] std::optional<SkinImage> decode_optional_skin(const std::optional<std::string>& png);
[[nodiscard]] std::optional<std::string> optional_skin_id(const std::optional<SkinImage>& skin);

// Deletes the head, the offline skin and the profile skin of the name, in that
// order; missing or undeletable files are skipped. A name without picture
// paths deletes nothing.
void delete_account_pictures(std::string_view name);

// The picked skin file: a regular file of at most kMaxSkinBytes that is a
// skin, else "login.invalidSkin".
[[nodiscard]] core::Result<void> check_skin_file(const std::filesystem::path& file);

}  // namespace tesk::accounts
