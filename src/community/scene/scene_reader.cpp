// Reading a scene from the web API (lenient: only the id and the photo type
// can reject it) and from the cache file (strict: what we wrote, checked again
// so that an edited file never names a path or a type of its own).

#include <algorithm>
#include <array>
#include <cmath>

#include "capes/online_messages.h"
#include "community/scene/scene_info.h"
#include "community/web_api.h"
#include "core/ascii.h"
#include "core/json_body.h"
#include "core/text.h"

namespace tesk::community {
namespace {

using nlohmann::json;

// The size must match the list: a missing entry would leave an empty view, and an empty action
// text would then count as known.
constexpr std::array<std::string_view, 14> kActions{"idle", "walk",    "run", "wave", "cheer", "dance",  "crouch",
                                                    "sit",  "rummage", "hit", "swim", "fly",   "flaunt", "elytra"};
constexpr std::size_t kCaptionScalars = 40;

// The pointer leads into the object and is good only while that object lives unchanged. Null means
// the key is absent; a key holding JSON null still gives a pointer.
const json* member(const json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* text_member(const json& object, const char* key) {
  const json* value = member(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

double foot(const json& scene, const char* key, double fallback) {
  const json* value = member(scene, key);
  if (value == nullptr || !value->is_number()) return fallback;
  const double number = value->get<double>();
  // Clamping has no defined result for NaN, so such a value is turned away first. Otherwise 1.4
  // becomes 0.95 and -2 becomes 0.05.
  if (!std::isfinite(number)) return fallback;
  return std::clamp(number, 0.05, 0.95);
}

// A number is taken as milliseconds and a text is parsed, so 1738310400000 and
// "2025-01-31T16:00:00+08:00" give the same end. An end that cannot be read yields none, which
// means the scene has no end.
std::optional<std::uint64_t> service_ends_at(const json& scene) {
  const json* value = member(scene, "endsAt");
  if (value == nullptr) return std::nullopt;
  if (capes::is_non_negative_integer(*value)) return value->get<std::uint64_t>();
  if (value->is_string()) return parse_ends_at(value->get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<std::string> known_action(const std::string* action) {
  // An unknown action is dropped and the scene stays valid.
  if (action == nullptr || std::ranges::find(kActions, *action) == kActions.end()) return std::nullopt;
  return *action;
}

}  // namespace

bool is_scene_photo_type(std::string_view type) {
  return type == "image/png" || type == "image/jpeg" || type == "image/webp";
}

std::optional<std::string> clean_caption(std::string_view text) {
  // Control characters go before the cut, so they do not count towards the 40. The trim below only
  // tests for emptiness: "  Hi \n" is kept as "  Hi " with its blanks.
  std::string kept = core::first_scalars(core::erase_scalars_if(text, core::is_control), kCaptionScalars);
  if (core::trim_unicode_whitespace(kept).empty()) return std::nullopt;
  return kept;
}

std::optional<SceneInfo> read_service_scene(const json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const json* scene = member(answer, "scene");
  if (scene == nullptr || !scene->is_object()) return std::nullopt;
  SceneInfo info;
  const std::string* id = text_member(*scene, "id");
  if (id == nullptr || !is_web_id(*id)) return std::nullopt;
  info.id = *id;
  const std::string* type = text_member(*scene, "photoType");
  // A missing type, or one that is no text, falls back to JPEG, but a text outside the three, such
  // as "image/gif", rejects the scene.
  info.photoType = type == nullptr ? "image/jpeg" : *type;
  if (!is_scene_photo_type(info.photoType)) return std::nullopt;
  // A missing, negative or fractional revision leaves the default of 1.
  if (const json* revision = member(*scene, "revision");
      revision != nullptr && capes::is_non_negative_integer(*revision))
    info.revision = revision->get<std::uint64_t>();
  info.endsAt = service_ends_at(*scene);
  info.footX = foot(*scene, "footX", 0.625);
  info.footY = foot(*scene, "footY", 0.78);
  info.action = known_action(text_member(*scene, "action"));
  if (const std::string* caption = text_member(*scene, "caption")) info.caption = clean_caption(*caption);
  return info;
}

std::optional<SceneInfo> read_scene_file(std::string_view text) {
  const auto parsed = core::parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& file = *parsed;
  const std::string* id = text_member(file, "id");
  const std::string* type = text_member(file, "photoType");
  const json* revision = member(file, "revision");
  const json* foot_x = member(file, "footX");
  const json* foot_y = member(file, "footY");
  // The null tests on this and the next two lines must precede the initialiser below, which
  // dereferences all five pointers.
  if (id == nullptr || !is_web_id(*id) || type == nullptr || !is_scene_photo_type(*type)) return std::nullopt;
  if (revision == nullptr || !capes::is_non_negative_integer(*revision)) return std::nullopt;
  if (foot_x == nullptr || !foot_x->is_number() || foot_y == nullptr || !foot_y->is_number()) return std::nullopt;
  // The values are matched to SceneInfo's fields by position, so a field added or moved there
  // needs the same change here.
  SceneInfo info{*id,
                 revision->get<std::uint64_t>(),
                 std::nullopt,
                 foot_x->get<double>(),
                 foot_y->get<double>(),
                 std::nullopt,
                 std::nullopt,
                 *type};
  // The optional keys: missing or null is absent; another type is no scene.
  if (const json* ends = member(file, "endsAt"); ends != nullptr && !ends->is_null()) {
    // Only a number is accepted, because scene_json stores the end as milliseconds; a date text
    // that the service may send makes the cache file invalid.
    if (!capes::is_non_negative_integer(*ends)) return std::nullopt;
    info.endsAt = ends->get<std::uint64_t>();
  }
  // The pairs carry pointers to info's fields, so writing through the copied pair still fills
  // info.
  for (auto [key, field] : {std::pair{"action", &info.action}, std::pair{"caption", &info.caption}}) {
    const json* value = member(file, key);
    if (value == nullptr || value->is_null()) continue;
    if (!value->is_string()) return std::nullopt;
    *field = value->get<std::string>();
  }
  return info;
}

// The ordered type keeps insertion order, so the assignments below set the order of the keys in
// the file and in the reply. Absent values are written as null, which read_scene_file takes as
// absent again.
nlohmann::ordered_json scene_json(const SceneInfo& scene) {
  const auto or_null = [](const auto& value) {
    // Both arms are built as JSON values because a conditional expression needs one common type.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out;
  out["id"] = scene.id;
  out["revision"] = scene.revision;
  out["endsAt"] = or_null(scene.endsAt);
  out["footX"] = scene.footX;
  out["footY"] = scene.footY;
  out["action"] = or_null(scene.action);
  out["caption"] = or_null(scene.caption);
  out["photoType"] = scene.photoType;
  return out;
}

}  // namespace tesk::community
