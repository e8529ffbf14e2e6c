/*
 * Answers a screenshot request with a data URL, using a reduced PNG kept on disk where it can. The
 * request is resolved first; a picture that is not PNG is sent whole, and a PNG is looked up in
 * the cache by path, time and size. On a miss it is read, decoded, shrunk and encoded while
 * holding a place in the caller's gate, then stored.
 */
#include "content/shots/thumbnail.h"

#include <system_error>

#include "content/shots/pictures.h"
#include "content/shots/png_picture.h"
#include "content/shots/resample.h"
#include "content/shots/shots.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/try.h"

namespace tesk::content::shots {
namespace {

namespace fs = std::filesystem;

// Holds one of the decode places while it lives.
class GateSlot {
 public:
  // Blocks until a place is free. The gate is held by reference and must outlive the slot.
  explicit GateSlot(DecodeGate& gate) : gate_(gate) { gate_.acquire(); }
  // Runs on every way out of the scope, so a failed decode gives its place back too.
  ~GateSlot() { gate_.release(); }
  // A copy would release a place it never acquired.
  GateSlot(const GateSlot&) = delete;
  GateSlot& operator=(const GateSlot&) = delete;

 private:
  DecodeGate& gate_;
};

core::Result<std::string> reduced_png(const fs::path& canonical, DecodeGate& decodes) {
  // The place comes first: a file waiting for its decode must not be held in
  // memory meanwhile.
  const GateSlot slot(decodes);
  const auto bytes = core::read_file_at_most(canonical, kMaxThumbnailSource);
  if (!bytes) return std::unexpected(core::error_io(kShotUnreadable, bytes.error()));
  // The file limit bounds only the compressed bytes; a small file can unpack to far more, hence
  // the second limit.
  const auto picture = decode_png_picture(*bytes, kMaxDecodedPicture);
  if (!picture) return std::unexpected(core::error_text(kShotUnreadable, picture.error()));
  const auto reduced = resample_picture(*picture, thumbnail_size(picture->width, picture->height));
  auto encoded = encode_png_picture(reduced);
  if (!encoded) return std::unexpected(core::error_text(kShotUnreadable, encoded.error()));
  return std::move(*encoded);
}

}  // namespace

// A rewritten screenshot with a new time or size gets a new name, so its old thumbnail is no
// longer found; nothing here removes the old file.
fs::path thumbnail_cache_path(const fs::path& canonical, std::uint64_t written_ms, std::uintmax_t size) {
  const std::string key =
      core::utf8_lossy(canonical.native()) + "|" + std::to_string(written_ms) + "|" + std::to_string(size);
  return core::cache_dir() / "thumbs" / (core::sha256_hex(key).substr(0, 32) + ".png");
}

core::Result<std::string> make_shot_thumbnail(const fs::path& game_root, std::string_view path, DecodeGate& decodes) {
  const auto canonical = TESK_TRY(resolve_shot_path(game_root, path));
  if (picture_mime(canonical) != "image/png") return read_picture_data_url(canonical);
  std::error_code error;
  const auto written = fs::last_write_time(canonical, error);
  // The file can vanish after it was resolved, which is why this too is "gone".
  if (error) return std::unexpected(core::error_key(kShotGone));
  const auto size = fs::file_size(canonical, error);
  if (error) return std::unexpected(core::error_key(kShotGone));
  const fs::path cached = thumbnail_cache_path(canonical, filetime_to_unix_ms(written), size);
  // A hit needs no decode place. Any read failure counts as a miss and leads to a fresh decode.
  if (const auto hit = core::read_file_at_most(cached, kMaxThumbnailSource)) return core::png_data_url(*hit);
  auto png = TESK_TRY(reduced_png(canonical, decodes));
  // A cache that cannot be written costs the next request another decode, nothing more.
  (void)core::write_atomic(cached, png);
  return core::png_data_url(png);
}

}  // namespace tesk::content::shots
