// The home scene as the web API answers it and as the cache file holds it.
// The first byte picks the reader; every scene read passes the checks the
// cache relies on, and what is written reads back the same.

#include "community/scene/scene_info.h"
#include "community/web_api.h"
#include "core/json_body.h"
#include "core/text.h"
#include "fuzz_support.h"

using namespace tesk;

namespace {

void check_scene(const community::SceneInfo& scene) {
  fuzz::expect(community::is_web_id(scene.id), "a scene id is a web id");
  fuzz::expect(community::is_scene_photo_type(scene.photoType), "a scene photo type is one of three");
  fuzz::expect(!scene.caption || core::is_valid_utf8(*scene.caption), "a caption is UTF-8 text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto text = fuzz::text_of(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    const auto parsed = core::parse_json(text);
    if (!parsed) return 0;
    const auto scene = community::read_service_scene(*parsed);
    if (!scene) return 0;
    check_scene(*scene);
    fuzz::expect(scene->footX >= 0.05 && scene->footX <= 0.95 && scene->footY >= 0.05 && scene->footY <= 0.95,
                 "the feet stand on the photo");
    fuzz::expect(!scene->caption || core::first_scalars(*scene->caption, 40) == *scene->caption,
                 "a caption has at most 40 characters");
    const auto again = community::read_scene_file(community::scene_json(*scene).dump());
    fuzz::expect(again.has_value() && *again == *scene, "a written scene reads back the same");
  } else if (const auto scene = community::read_scene_file(text)) {
    check_scene(*scene);
  }
  return 0;
}
