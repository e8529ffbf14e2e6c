/*
 * Translates view modes and cape groups to and from their text codes, and builds and looks up the
 * items of a view. Official capes become items keyed "official:" plus their id, the same keys that
 * find_item later matches exactly.
 */
#include "capes/view.h"

#include <array>

#include "capes/official.h"

namespace tesk::capes {
namespace {

// The position in each table is the enumerator's value: CapesMode::Local is 2 and kModes[2] is
// "local". A change to either enum's order must be made here too.
constexpr std::array<std::string_view, 5> kModes = {"library", "unbound", "local", "unavailable", "unread"};
constexpr std::array<std::string_view, 6> kGroups = {"basic", "official", "granted", "animated", "custom", "builtin"};

template <class Enum, std::size_t N>
std::optional<Enum> from_code(const std::array<std::string_view, N>& codes, std::string_view code) {
  for (std::size_t i = 0; i < N; ++i)
    if (codes[i] == code) return static_cast<Enum>(i);
  // An unknown code gives nothing rather than a default enumerator.
  return std::nullopt;
}

}  // namespace

std::string_view capes_mode_code(CapesMode mode) { return kModes[static_cast<std::size_t>(mode)]; }
std::optional<CapesMode> capes_mode_from_code(std::string_view code) { return from_code<CapesMode>(kModes, code); }
std::string_view cape_group_code(CapeGroup group) { return kGroups[static_cast<std::size_t>(group)]; }
std::optional<CapeGroup> cape_group_from_code(std::string_view code) { return from_code<CapeGroup>(kGroups, code); }

Item basic_item(std::string_view key, const std::optional<std::string>& texture_hash) {
  Item item;
  item.key = std::string(key);
  item.group = CapeGroup::Basic;
  item.version = texture_hash.value_or("");
  item.hasImage = texture_hash.has_value();
  item.wearable = true;
  return item;
}

std::vector<Item> official_items(const OfficialCapes& official) {
  std::vector<Item> items;
  for (const OfficialCape& cape : official.capes) {
    Item item;
    item.key = "official:" + cape.id;
    item.group = CapeGroup::Official;
    item.name = cape.name;
    item.version = cape.textureHash;
    item.hasImage = true;
    item.wearable = true;
    items.push_back(std::move(item));
  }
  return items;
}

// No active id and an active id missing from the list both give nothing.
std::optional<std::string> active_texture_hash(const OfficialCapes& official) {
  if (!official.activeCapeId) return std::nullopt;
  for (const OfficialCape& cape : official.capes)
    if (cape.id == *official.activeCapeId) return cape.textureHash;
  return std::nullopt;
}

// The pointer leads into view.items, so it is valid only while that view lives and its items are
// not changed.
const Item* find_item(const CapesView& view, std::string_view key) {
  for (const Item& item : view.items)
    if (item.key == key) return &item;
  return nullptr;
}

}  // namespace tesk::capes
