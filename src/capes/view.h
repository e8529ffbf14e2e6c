#pragma once
// The one record every cape command answers: where the view came from, what
// the player wears, the capes on offer and the library's quotas.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::capes {

struct OfficialCapes;

enum class CapesMode : std::uint8_t { Library, Unbound, Local, Unavailable, Unread };
enum class CapeGroup : std::uint8_t { Basic, Official, Granted, Animated, Custom, Builtin };

[[nodiscard]] std::string_view capes_mode_code(CapesMode mode);
[[nodiscard]] std::optional<CapesMode> capes_mode_from_code(std::string_view code);
[[nodiscard]] std::string_view cape_group_code(CapeGroup group);
[[nodiscard]] std::optional<CapeGroup> cape_group_from_code(std::string_view code);

struct Animation {
  std::uint32_t frames = 0;
  std::uint32_t frameWidth = 0;
  std::uint32_t frameHeight = 0;
  std::vector<std::uint32_t> delays;  // hundredths of a second, one per frame

  friend bool operator==(const Animation&, const Animation&) = default;
};

struct SlotInfo {
  bool active = false;
  std::optional<std::string> expiresAt;
  std::optional<std::string> retainedUntil;
  std::optional<std::string> periodEndsAt;
  std::uint64_t uploadsUsed = 0;

  friend bool operator==(const SlotInfo&, const SlotInfo&) = default;
};

struct Item {
  std::string key;
  CapeGroup group = CapeGroup::Basic;
  std::string name;
  std::string version;
  bool hasImage = false;
  std::optional<Animation> animation;
  bool wearable = false;
  std::optional<std::int64_t> revision;
  bool canUpload = false;
  bool blocked = false;
  std::optional<std::uint64_t> bytes;
  std::optional<std::string> addedAt;
  std::optional<SlotInfo> slot;

  friend bool operator==(const Item&, const Item&) = default;
};

struct Management {
  bool canUpload = false;
  bool canManage = false;
  bool canAdd = false;
  bool overLimit = false;
  std::uint64_t used = 0;
  std::uint64_t limit = 0;
  bool animatedEnabled = false;
  std::uint64_t maxSlots = 0;
  std::uint64_t uploadsLimit = 0;

  friend bool operator==(const Management&, const Management&) = default;
};

struct Uploaded {
  std::string key;
  bool deduplicated = false;

  friend bool operator==(const Uploaded&, const Uploaded&) = default;
};

struct CapesView {
  CapesMode mode = CapesMode::Unread;
  std::string worn;
  std::vector<Item> items;
  std::optional<Management> management;
  std::optional<Uploaded> uploaded;

  friend bool operator==(const CapesView&, const CapesView&) = default;
};

// "follow" or "none": no name, wearable, a picture only with a texture hash.
[[nodiscard]] Item basic_item(std::string_view key, const std::optional<std::string>& texture_hash);
// One item per official cape, in list order.
[[nodiscard]] std::vector<Item> official_items(const OfficialCapes& official);
// The texture hash of the active official cape, when it is listed.
[[nodiscard]] std::optional<std::string> active_texture_hash(const OfficialCapes& official);

// The view's item with exactly this key, if any.
[[nodiscard]] const Item* find_item(const CapesView& view, std::string_view key);

}  // namespace tesk::capes
