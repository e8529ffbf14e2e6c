#pragma once
// The screenshot grid's pictures: a PNG screenshot reduced to about 360 pixels
// wide, made once and kept in the cache folder; a JPEG answered whole.

#include <filesystem>
#include <semaphore>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace tesk::content::shots {

// Decoding a screenshot may take up to this much memory for its samples.
inline constexpr std::size_t kMaxDecodedPicture = 0x20000000;
// The page asks for many tiles at once; only this many decode together.
inline constexpr std::ptrdiff_t kParallelThumbnailDecodes = 3;
using DecodeGate = std::counting_semaphore<kParallelThumbnailDecodes>;
// A PNG screenshot larger than this is not read ("shot.unreadable"); the
// game's own, even at 8K, are well below it.
inline constexpr std::size_t kMaxThumbnailSource = 64 * 1024 * 1024;

// <cache>/thumbs/<first 32 hex digits of sha256("<path>|<mtime ms>|<size>")>.png
[[nodiscard]] std::filesystem::path thumbnail_cache_path(const std::filesystem::path& canonical,
                                                         std::uint64_t written_ms, std::uintmax_t size);

// The data URL of the thumbnail; "shot.gone", "shot.tooLarge" (JPEG only) or
// "shot.unreadable" with the decoder's or encoder's text.
[[nodiscard]] core::Result<std::string> make_shot_thumbnail(const std::filesystem::path& game_root,
                                                            std::string_view path, DecodeGate& decodes);

}  // namespace tesk::content::shots
