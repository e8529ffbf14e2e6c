/*
 * Turns the service's JSON document into a CapeLibrary without trusting the type of any member.
 * Small readers give nothing, false or an empty container for a missing or mistyped member, and
 * the item builders on top of them decide what is essential. A wrong owner or a broken selection
 * rejects the whole document, whereas an unusable item is left out alone. Items are added in a
 * fixed order: granted, animated by slot number, then custom.
 */
#include "capes/library.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "capes/player_uuid.h"
#include "core/ascii.h"

namespace tesk::capes {
namespace {

using nlohmann::json;

// The pointer leads into the document and is valid as long as that is. A member holding JSON null
// is found too, so callers still test the type.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool flag(const json& object, std::string_view key) {
  const json* value = member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<std::uint64_t> count_of(const json* value) {
  if (value == nullptr) return std::nullopt;
  // The unsigned test comes first because the library's is_number_integer is true for unsigned
  // values as well, and reading a huge one as int64 would change it. Fractions such as 3.0 are not
  // integers here and give nothing.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::uint64_t> count(const json& object, std::string_view key) { return count_of(member(object, key)); }

std::optional<std::int64_t> revision(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    // Unlike a count, a revision may be negative, but an unsigned value above the int64 maximum is
    // refused, as the cast could not keep it.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::string> text(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> lower_text(const json& object, std::string_view key) {
  auto value = text(object, key);
  // Lowering ids makes the keys built from them compare equal however the service wrote the
  // letters.
  if (value) *value = core::lowered_ascii(*value);
  return value;
}

bool is_usable_hash(std::string_view hash) {
  // Hashes are not lowered first, so one with upper-case digits is refused.
  return hash.size() == 64 && std::all_of(hash.begin(), hash.end(), core::is_lower_hex_digit);
}

std::optional<std::uint32_t> u32_of(const json* value) {
  const auto number = count_of(value);
  if (!number || *number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

std::vector<std::uint32_t> read_delays(const json& delays) {
  std::vector<std::uint32_t> kept;
  // Unusable delays are skipped here without an error. The list then comes out shorter than the
  // frame count, and read_animation rejects the animation for it.
  for (const json& element : delays)
    if (auto delay = u32_of(&element)) kept.push_back(*delay);
  return kept;
}

std::optional<Item> granted_item(const json& element) {
  if (!element.is_object()) return std::nullopt;
  auto id = lower_text(element, "id");
  auto hash = text(element, "hash");
  if (!id || !hash) return std::nullopt;
  std::string name = clean_cape_name(text(element, "name").value_or(""));
  // A granted cape needs a name that is not empty after cleaning, which custom_item does not
  // demand.
  if (!is_dashed_uuid(*id) || !is_usable_hash(*hash) || name.empty()) return std::nullopt;
  std::optional<Animation> animation;
  // A missing kind compares unequal and counts as a still picture. An animated cape without valid
  // frame data is dropped rather than shown still.
  if (text(element, "kind") == "animated") {
    animation = read_animation(element);
    if (!animation) return std::nullopt;
  }
  const bool available = is_available(element);
  Item item;
  item.key = "granted:" + *id;
  item.group = CapeGroup::Granted;
  item.name = std::move(name);
  item.version = std::move(*hash);
  item.animation = std::move(animation);
  item.addedAt = text(element, "grantedAt");
  item.bytes = count(element, "bytes");
  // An unavailable cape stays in the list, marked as blocked, without a picture and not wearable.
  item.hasImage = available;
  item.wearable = available;
  item.blocked = !available;
  return item;
}

std::uint64_t slot_order(const json& element) {
  // A slot without a usable number sorts after the numbered ones.
  return count(element, "slotNo").value_or(std::numeric_limits<std::uint64_t>::max());
}

std::optional<Item> slot_item(const json& element) {
  if (!element.is_object()) return std::nullopt;
  auto id = lower_text(element, "id");
  if (!id || !is_dashed_uuid(*id)) return std::nullopt;
  Item item;
  item.key = "animated:" + *id;
  item.group = CapeGroup::Animated;
  // The slot is kept without a picture too, so that an empty one still appears. A picture counts
  // only if it is available, has a usable hash and has valid frame data.
  const json* picture = member(element, "item");
  if (picture != nullptr && picture->is_object()) {
    const auto hash = text(*picture, "hash");
    if (hash && is_usable_hash(*hash)) item.version = *hash;
    item.animation = read_animation(*picture);
    item.hasImage = is_available(*picture) && !item.version.empty() && item.animation.has_value();
    item.bytes = count(*picture, "bytes");
  }
  // Tells an empty slot from a blocked one: a missing or null item is empty, while anything else
  // that yields no image marks the slot as blocked.
  const bool holds_picture = picture != nullptr && !picture->is_null();
  const std::uint64_t slot_no = count(element, "slotNo").value_or(1);
  SlotInfo slot;
  slot.active = flag(element, "active");
  slot.expiresAt = text(element, "expiresAt");
  slot.retainedUntil = text(element, "retainedUntil");
  slot.periodEndsAt = text(element, "periodEndsAt");
  slot.uploadsUsed = count(element, "uploadsUsed").value_or(0);
  item.name = std::to_string(slot_no);
  item.revision = revision(element, "revision");
  // An inactive slot may still show its picture, but it cannot be worn.
  item.wearable = item.hasImage && slot.active;
  item.canUpload = flag(element, "canUpload");
  item.blocked = holds_picture && !item.hasImage;
  item.slot = std::move(slot);
  return item;
}

std::optional<Item> custom_item(const json& element) {
  if (!element.is_object()) return std::nullopt;
  auto id = lower_text(element, "id");
  auto hash = text(element, "hash");
  if (!id || !hash || !is_dashed_uuid(*id) || !is_usable_hash(*hash)) return std::nullopt;
  const bool available = is_available(element);
  Item item;
  item.key = "custom:" + *id;
  item.group = CapeGroup::Custom;
  item.name = clean_cape_name(text(element, "name").value_or(""));
  item.version = std::move(*hash);
  item.revision = revision(element, "revision");
  item.bytes = count(element, "bytes");
  item.addedAt = text(element, "createdAt");
  item.hasImage = available;
  item.wearable = available;
  item.blocked = !available;
  return item;
}

const json& array_in(const json& document, std::string_view section, std::string_view key) {
  // Static because a reference is returned: a local empty array would be gone by the time the
  // caller loops over it. An empty section name means the top level of the document.
  static const json kEmpty = json::array();
  const json* holder = section.empty() ? &document : member(document, section);
  if (holder == nullptr) return kEmpty;
  const json* array = member(*holder, key);
  return array != nullptr && array->is_array() ? *array : kEmpty;
}

const json& section_of(const json& document, std::string_view key) {
  static const json kEmpty = json::object();
  const json* section = member(document, key);
  // The section may be of any JSON type; flag and count pass it through member, which finds
  // nothing in a non-object.
  return section != nullptr ? *section : kEmpty;
}

}  // namespace

bool is_available(const json& object) { return text(object, "status") == "AVAILABLE"; }

std::optional<Animation> read_animation(const json& object) {
  const auto frames = u32_of(member(object, "frames"));
  const auto width = u32_of(member(object, "frameWidth"));
  const auto height = u32_of(member(object, "frameHeight"));
  const json* delays = member(object, "delays");
  if (!frames || !width || !height || delays == nullptr || !delays->is_array()) return std::nullopt;
  Animation animation{*frames, *width, *height, read_delays(*delays)};
  // Accepts 2 to 64 frames, 64 to 1024 wide, twice as wide as high, with one delay each. The
  // product is taken in 64 bits: in 32 bits a height of 2147483680 would double to 64 and match a
  // width of 64.
  const bool valid = animation.frames >= 2 && animation.frames <= 64 && animation.frameWidth >= 64 &&
                     animation.frameWidth <= 1024 && animation.delays.size() == animation.frames &&
                     std::uint64_t{animation.frameWidth} == 2 * std::uint64_t{animation.frameHeight};
  if (!valid) return std::nullopt;
  return animation;
}

std::optional<CapeLibrary> parse_cape_library(const json& document, std::string_view expected_uuid) {
  if (!document.is_object()) return std::nullopt;
  const auto owner = text(document, "minecraftUuid");
  // The owner is normalized but `expected_uuid` is compared as given, so the caller must pass it
  // in normalized form. This keeps another player's library from being taken for this one.
  if (!owner || normalize_player_uuid(*owner) != expected_uuid) return std::nullopt;
  const json* selection = member(document, "selection");
  if (selection == nullptr || !selection->is_object()) return std::nullopt;
  auto kind = text(*selection, "kind");
  const auto selection_revision = revision(*selection, "revision");
  // Kind and revision are required; the three ids stay optional, since which of them is present
  // depends on the selection.
  if (!kind || !selection_revision) return std::nullopt;

  CapeLibrary library;
  library.selection = CapeSelection{std::move(*kind), lower_text(*selection, "capeId"), text(*selection, "builtinId"),
                                    lower_text(*selection, "slotId"), *selection_revision};

  for (const json& element : array_in(document, "granted", "items"))
    if (auto item = granted_item(element)) library.items.push_back(std::move(*item));

  // Pointers are sorted because the document is const and copying its elements would be wasteful.
  // The stable sort keeps the document's order for slots with equal numbers.
  std::vector<const json*> slots;
  for (const json& element : array_in(document, "animated", "slots")) slots.push_back(&element);
  std::stable_sort(slots.begin(), slots.end(),
                   [](const json* a, const json* b) { return slot_order(*a) < slot_order(*b); });
  for (const json* element : slots)
    if (auto item = slot_item(*element)) library.items.push_back(std::move(*item));

  for (const json& element : array_in(document, "", "items"))
    if (auto item = custom_item(element)) library.items.push_back(std::move(*item));

  // The official part is read only when it is marked as synced; otherwise library.official keeps
  // its initial state.
  if (const json& official = section_of(document, "official"); flag(official, "synced"))
    library.official = parse_official_capes(official);

  const json& permissions = section_of(document, "permissions");
  const json& quota = section_of(document, "capeQuota");
  const json& animated = section_of(document, "animated");
  Management& management = library.management;
  // Uploading takes both the permission and room in the quota, while canAdd below reports the
  // quota alone. Missing flags read as false and missing counts as 0, so an absent section grants
  // nothing.
  management.canUpload = flag(permissions, "upload") && flag(quota, "canAdd");
  management.canManage = flag(permissions, "manage");
  management.canAdd = flag(quota, "canAdd");
  management.overLimit = flag(quota, "overLimit");
  management.used = count(quota, "used").value_or(0);
  management.limit = count(quota, "limit").value_or(0);
  management.animatedEnabled = flag(animated, "enabled");
  management.maxSlots = count(animated, "maxSlots").value_or(0);
  management.uploadsLimit = count(animated, "uploadsLimit").value_or(0);
  return library;
}

}  // namespace tesk::capes
