#pragma once
// The changing home scene: the cache in the data folder's "cache/scene"
// ("scene.json" and the photo "<id>-<revision>.img"), its refresh from the
// web API, and the reply the page gets (the scene with its photo as a data
// URL, or null).

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "community/scene/scene_info.h"
#include "core/errors.h"

namespace tesk::community {

// Serialises refreshes, so that one never clears the folder while another
// writes into it. One per process, shared by every home_scene call.
struct SceneRefreshLock {
  std::mutex mutex;
};

[[nodiscard]] std::filesystem::path scene_dir();
[[nodiscard]] std::filesystem::path scene_json_path();
[[nodiscard]] std::filesystem::path scene_photo_path(const SceneInfo& scene);

// No end, or an end after now (Unix milliseconds of the system clock).
[[nodiscard]] bool scene_is_current(const std::optional<std::uint64_t>& ends_at);

// The scene keys and "photo"; null when the photo file cannot be read.
[[nodiscard]] nlohmann::ordered_json scene_with_photo(const SceneInfo& scene);
// Removes the folder; every failure is ignored.
void clear_scene_cache();

// The cached scene when it is current and has its photo; else null. Never changes the cache.
[[nodiscard]] nlohmann::ordered_json read_cached_scene();
// Asks the web API; clears the cache when there is no scene, downloads the
// photo only for a new id or revision.
[[nodiscard]] core::Result<nlohmann::ordered_json> refresh_scene(SceneRefreshLock& lock);
// The command: the cache alone, or a refresh that falls back to the cache.
[[nodiscard]] nlohmann::ordered_json home_scene(SceneRefreshLock& lock, bool refresh);

}  // namespace tesk::community
