/*
 * Produces the home scene reply from the cache or after asking the web API. A refresh fetches the
 * scene, downloads its photo if that file is absent, writes scene.json and then builds the reply
 * by reading the photo back from disk. When a refresh fails, home_scene turns to the cache, but a
 * refresh that finds no scene is a success with a null reply.
 */
#include "community/scene/home_scene.h"

#include <chrono>
#include <system_error>

#include "community/web_api.h"
#include "core/files.h"
#include "core/json_body.h"
#include "core/paths.h"

namespace tesk::community {
namespace {

constexpr std::size_t kSceneLimit = 65536;
constexpr std::size_t kPhotoLimit = 4194304;
constexpr std::size_t kSceneFileLimit = 65536;

core::CommandError unavailable(std::string_view detail) { return core::error_text("community.unavailable", detail); }

core::CommandError io_failure(const std::error_code& error) { return core::error_io("community.unavailable", error); }

// The photo of the scene, checked and written into an emptied folder.
core::Result<void> download_photo(const SceneInfo& scene) {
  // The id becomes part of the address and of the photo's file name, so it is checked before
  // either is built.
  auto id = check_web_id(scene.id);
  if (!id) return std::unexpected(std::move(id.error()));
  const std::string url = web_api_base() + "/launcher/scenes/" + *id + "/photo?rev=" + std::to_string(scene.revision);
  auto answer = web_get(url, "image/*", kPhotoLimit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (auto success = check_success(answer->status); !success) return success;
  if (!is_scene_photo_type(media_type(answer->contentType))) return std::unexpected(unavailable("not a picture"));
  // The old cache goes only after the new answer has passed its status and type checks, so a
  // failed download leaves it usable. This removes scene.json as well; refresh_scene writes it
  // anew afterwards.
  clear_scene_cache();
  std::error_code error;
  std::filesystem::create_directories(scene_dir(), error);
  if (error) return std::unexpected(io_failure(error));
  if (auto written = core::write_atomic(scene_photo_path(scene), answer->body); !written)
    return std::unexpected(io_failure(written.error()));
  return {};
}

}  // namespace

std::filesystem::path scene_dir() { return core::cache_dir() / "scene"; }
std::filesystem::path scene_json_path() { return scene_dir() / "scene.json"; }

std::filesystem::path scene_photo_path(const SceneInfo& scene) {
  // A new revision gives a new name, "abc-3.img" then "abc-4.img", which is how refresh_scene
  // notices that a photo must be downloaded.
  return scene_dir() / (scene.id + "-" + std::to_string(scene.revision) + ".img");
}

bool scene_is_current(const std::optional<std::uint64_t>& ends_at) {
  if (!ends_at) return true;
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // A clock before 1970 counts as 0, because a negative count cast to unsigned would be huge and
  // end every dated scene. A scene whose end equals now is over.
  return static_cast<std::uint64_t>(now < 0 ? 0 : now) < *ends_at;
}

nlohmann::ordered_json scene_with_photo(const SceneInfo& scene) {
  auto photo = core::read_file_at_most(scene_photo_path(scene), kPhotoLimit);
  if (!photo) return nullptr;
  nlohmann::ordered_json reply = scene_json(scene);
  reply["photo"] = data_url(scene.photoType, *photo);
  return reply;
}

void clear_scene_cache() { (void)core::remove_path_best_effort(scene_dir()); }

nlohmann::ordered_json read_cached_scene() {
  auto text = core::read_file_at_most(scene_json_path(), kSceneFileLimit);
  if (!text) return nullptr;
  const auto scene = read_scene_file(*text);
  if (!scene || !scene_is_current(scene->endsAt)) return nullptr;
  return scene_with_photo(*scene);
}

core::Result<nlohmann::ordered_json> refresh_scene(SceneRefreshLock& lock) {
  const std::scoped_lock serialised(lock.mutex);
  auto answer = web_get(web_api_base() + "/launcher/scene", "application/json", kSceneLimit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->status == 204 || answer->status == 404) {
    clear_scene_cache();
    return nullptr;
  }
  if (auto success = check_success(answer->status); !success) return std::unexpected(std::move(success.error()));
  const auto parsed = core::parse_json(answer->body);
  // An unreadable body is an error and leaves the cache alone, unlike a readable answer without a
  // valid scene, which clears it.
  if (!parsed) return std::unexpected(unavailable("unreadable answer"));
  const auto scene = read_service_scene(*parsed);
  if (!scene || !scene_is_current(scene->endsAt)) {
    clear_scene_cache();
    return nullptr;
  }
  std::error_code error;
  // A failed file check also reads as absent and leads to a download.
  if (!std::filesystem::is_regular_file(scene_photo_path(*scene), error)) {
    if (auto downloaded = download_photo(*scene); !downloaded) return std::unexpected(std::move(downloaded.error()));
  }
  // Written after the photo, so the file never names a picture that was not stored. It is also
  // rewritten when the photo was already there, which saves a new caption under an old revision.
  if (auto written = core::write_atomic(scene_json_path(), scene_json(*scene).dump()); !written)
    return std::unexpected(io_failure(written.error()));
  return scene_with_photo(*scene);
}

nlohmann::ordered_json home_scene(SceneRefreshLock& lock, bool refresh) {
  if (refresh) {
    // This tests whether the refresh succeeded, not what it holds: a null scene is returned here
    // and never replaced by a cached one.
    if (auto fresh = refresh_scene(lock)) return std::move(*fresh);
  }
  return read_cached_scene();
}

}  // namespace tesk::community
