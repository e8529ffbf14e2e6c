/*
 * Finds the picture of one cape by its key and returns it as a PNG data URL. Built-in capes are
 * read from the client jar; the other keys are looked up in the view remembered for the current
 * account, so such a view must exist before their pictures can be served. The key then leads to
 * the official textures or to the online service, and both routes try the picture cache before the
 * network.
 */
#include "capes/cape_images.h"

#include "capes/builtin.h"
#include "capes/capes_state.h"
#include "capes/capes_views.h"
#include "capes/library_fetch.h"
#include "capes/official_requests.h"
#include "capes/pictures.h"
#include "capes/view_cache.h"
#include "core/core.h"
#include "core/files.h"
#include "core/text.h"
#include "core/try.h"

namespace tesk::capes {
namespace {

using Picture = core::Result<std::optional<std::string>>;

constexpr std::string_view kBuiltinPrefix = "builtin:";

Picture builtin_picture(core::Core& core, std::string_view path) {
  // The item itself is not used: building it proves that the path has the form of a cape texture,
  // so a key from the page cannot name some other entry of the jar.
  if (!builtin_item_for_path(path)) return std::unexpected(core::error_key("cape.unavailable"));
  auto bytes = TESK_TRY(read_jar_picture(client_jar_path(current_game_root(core)), path));
  return core::png_data_url(bytes);
}

Picture official_picture(core::Core& core, const Item& item) {
  const auto cached_path = official_picture_path(item.version);
  if (!cached_path) return std::unexpected(core::error_key("cape.unavailable"));
  // No expected version is passed for the cached file here, whereas service_picture passes the
  // item's version.
  if (auto cached = read_cached_picture(*cached_path, std::nullopt, kTexturePictureLimit))
    return core::png_data_url(*cached);
  auto bytes = TESK_TRY(download_texture(core.online->services(), item.version));
  (void)core::write_atomic(*cached_path, bytes);  // the picture is the answer even when the cache cannot keep it
  return core::png_data_url(bytes);
}

// The part before the first colon selects the route and the rest is the id: "granted:42" gives
// "/v1/community/capes/granted/42/image". A key without a colon or with another kind has no path.
std::optional<std::string> service_path(std::string_view key) {
  const std::size_t colon = key.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view kind = key.substr(0, colon);
  const std::string id(key.substr(colon + 1));
  if (kind == "custom") return "/v1/community/capes/" + id + "/image";
  if (kind == "granted") return "/v1/community/capes/granted/" + id + "/image";
  if (kind == "animated") return "/v1/community/capes/animated/" + id + "/image";
  return std::nullopt;
}

Picture service_picture(core::Core& core, const accounts::Account& account, const Item& item) {
  // A version that is no SHA-256 never names a file, and no download could match it.
  const auto cached_path = service_picture_path(item.version);
  if (!cached_path) return std::unexpected(core::error_key("cape.unavailable"));
  if (auto cached = read_cached_picture(*cached_path, item.version, kServicePictureLimit))
    return core::png_data_url(*cached);
  // Tested only after the cache, so pictures already stored still show while the game runs; only a
  // new download is refused.
  if (core::is_game_active(core.busy)) return std::unexpected(core::error_key("cape.gameRunning"));
  const auto path = service_path(item.key);
  if (!path) return std::unexpected(core::error_key("cape.unavailable"));
  const auto identity = online_identity(account);
  if (!identity) return std::unexpected(core::error_key("cape.unavailable"));
  auto answer = TESK_TRY(session_cape_get(*core.online, *identity, *path, item.version));
  if (!answer.ok()) return std::unexpected(cape_answer_error(answer));
  (void)core::write_atomic(*cached_path, answer.body);
  return core::png_data_url(answer.body);
}

}  // namespace

Picture cape_image(core::Core& core, std::string_view key) {
  // Handled before the account is asked for, so built-in pictures need neither a current account
  // nor a remembered view.
  if (key.size() >= kBuiltinPrefix.size() && key.starts_with(kBuiltinPrefix))
    return builtin_picture(core, key.substr(kBuiltinPrefix.size()));
  auto account = TESK_TRY(require_current_account(core));
  const auto view = cached_capes_view(core, account);
  if (!view) return std::unexpected(core::error_key("cape.unavailable"));
  // The item points into the local view, which therefore has to outlive the calls below.
  const Item* item = find_item(*view, key);
  if (item == nullptr) return std::unexpected(core::error_key("cape.unavailable"));
  if (!item->hasImage) return std::optional<std::string>();
  // "follow" carries the hash of the active official texture as its version, so its picture comes
  // from the same place as the "official:" ones.
  if (key == "follow" || key.starts_with("official:")) return official_picture(core, *item);
  return service_picture(core, account, *item);
}

}  // namespace tesk::capes
