/*
 * Turns a CapesView into JSON and back. Writing nests small builders, one per struct, and puts
 * null where an optional is empty. Reading parses the text first, then walks the tree from the
 * root with a Reader, whose accessors return a harmless placeholder and clear a shared flag on a
 * fault. The builders can therefore read several fields in a row and test the flag once before
 * handing out a result, so a caller gets a whole view or none.
 */
#include "capes/view_json.h"

#include <limits>

#include "core/json_document.h"

namespace tesk::capes {
namespace {

using json = nlohmann::ordered_json;

// Both arms are spelled as json because the conditional operator needs one common type.
json optional_text(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

// Every inner pair starts with a string, which makes nlohmann build an object here rather than an
// array of arrays.
json animation_json(const Animation& animation) {
  return json{{"frames", animation.frames},
              {"frameWidth", animation.frameWidth},
              {"frameHeight", animation.frameHeight},
              {"delays", animation.delays}};
}

json slot_json(const SlotInfo& slot) {
  return json{{"active", slot.active},
              {"expiresAt", optional_text(slot.expiresAt)},
              {"retainedUntil", optional_text(slot.retainedUntil)},
              {"periodEndsAt", optional_text(slot.periodEndsAt)},
              {"uploadsUsed", slot.uploadsUsed}};
}

// Empty optionals are written as null instead of being left out. The reader takes null and a
// missing key alike for these fields, so either form comes back as an empty optional.
json item_json(const Item& item) {
  return json{{"key", item.key},
              {"group", cape_group_code(item.group)},
              {"name", item.name},
              {"version", item.version},
              {"hasImage", item.hasImage},
              {"animation", item.animation ? animation_json(*item.animation) : json(nullptr)},
              {"wearable", item.wearable},
              {"revision", item.revision ? json(*item.revision) : json(nullptr)},
              {"canUpload", item.canUpload},
              {"blocked", item.blocked},
              {"bytes", item.bytes ? json(*item.bytes) : json(nullptr)},
              {"addedAt", optional_text(item.addedAt)},
              {"slot", item.slot ? slot_json(*item.slot) : json(nullptr)}};
}

json management_json(const Management& m) {
  return json{{"canUpload", m.canUpload},
              {"canManage", m.canManage},
              {"canAdd", m.canAdd},
              {"overLimit", m.overLimit},
              {"used", m.used},
              {"limit", m.limit},
              {"animatedEnabled", m.animatedEnabled},
              {"maxSlots", m.maxSlots},
              {"uploadsLimit", m.uploadsLimit}};
}

// Reads one object of the cache file; every accessor fails the whole read.
class Reader {
 public:
  // Keeps only a reference, so the document must outlive the Reader, and the values passed in must
  // belong to that same document for the repeated-key lookup.
  explicit Reader(const core::JsonDocument& document) : document_(document) {}

  std::optional<CapesView> view(const json& value) {
    if (!object(value)) return std::nullopt;
    CapesView view;
    const auto mode = text(value, "mode");
    if (!ok_ || !mode) return std::nullopt;
    const auto known = capes_mode_from_code(*mode);
    if (!known) return std::nullopt;
    view.mode = *known;
    // A fault here leaves an empty string for the moment; the flag test after the items lookup
    // rejects the view.
    view.worn = text(value, "worn").value_or("");
    const json* items = field(value, "items", true);
    // The pointer is not null even when the key is missing, since a required lookup then yields a
    // shared JSON null.
    if (!ok_ || !items->is_array()) return std::nullopt;
    for (const json& element : *items) {
      auto read = item(element);
      if (!read) return std::nullopt;
      view.items.push_back(std::move(*read));
    }
    // Missing and null both leave the optional empty. A malformed object clears the flag, so the
    // final test drops the view instead of returning it without this part.
    if (const json* m = field(value, "management", false); m != nullptr && !m->is_null())
      view.management = management(*m);
    if (const json* u = field(value, "uploaded", false); u != nullptr && !u->is_null()) view.uploaded = uploaded(*u);
    if (!ok_) return std::nullopt;
    return view;
  }

 private:
  // Returns the flag, not just the verdict on this value: after an earlier fault even a good
  // object is refused, which ends nested reads early.
  bool object(const json& value) {
    if (!value.is_object() || document_.duplicate_in(value) != nullptr) ok_ = false;
    return ok_;
  }

  // Three outcomes: a found value, which may itself be JSON null; nullptr for a missing optional
  // key; and the shared null with the flag cleared for a missing required key. Callers that pass
  // true may dereference without a check.
  const json* field(const json& object, std::string_view key, bool required) {
    // Static, so the returned pointer stays valid after the call.
    static const json kNull;
    const auto found = object.find(key);
    if (found == object.end()) {
      if (required) ok_ = false;
      return required ? &kNull : nullptr;
    }
    return &*found;
  }

  // An empty result always comes with the flag cleared, so callers may test the flag alone before
  // dereferencing.
  std::optional<std::string> text(const json& object, std::string_view key) {
    const json* value = field(object, key, true);
    if (!ok_ || !value->is_string()) {
      ok_ = false;
      return std::nullopt;
    }
    return value->get<std::string>();
  }

  // Only a value that is neither null nor a string counts as a fault; an empty result by itself is
  // no failure.
  std::optional<std::string> nullable_text(const json& object, std::string_view key) {
    const json* value = field(object, key, false);
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) {
      ok_ = false;
      return std::nullopt;
    }
    return value->get<std::string>();
  }

  // A missing optional key reads as false, but an explicit null is a wrong type and fails the
  // read.
  bool boolean(const json& object, std::string_view key, bool required) {
    const json* value = field(object, key, required);
    if (value == nullptr) return false;
    if (!value->is_boolean()) {
      ok_ = false;
      return false;
    }
    return value->get<bool>();
  }

  std::optional<std::uint64_t> unsigned_value(const json* value) {
    if (value == nullptr || !value->is_number_unsigned()) {
      // A non-negative number may also be held as a signed integer, so 5 passes in either form,
      // while -1 and 1.5 fail.
      if (value == nullptr || !value->is_number_integer() || value->get<std::int64_t>() < 0) {
        ok_ = false;
        return std::nullopt;
      }
      return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    return value->get<std::uint64_t>();
  }

  std::uint64_t count(const json& object, std::string_view key, bool required) {
    const json* value = field(object, key, required);
    // A missing optional count is a plain 0; the 0 below stands in for a faulty value, with the
    // flag already cleared.
    if (value == nullptr) return 0;
    return unsigned_value(value).value_or(0);
  }

  // Takes the value rather than a key so that it serves both named fields and array elements.
  // 4294967295 passes; 4294967296 clears the flag, where a bare cast would wrap it to 0.
  std::uint32_t count32(const json* value) {
    const auto number = unsigned_value(value);
    if (!number || *number > std::numeric_limits<std::uint32_t>::max()) {
      ok_ = false;
      return 0;
    }
    return static_cast<std::uint32_t>(*number);
  }

  std::optional<std::uint64_t> nullable_count(const json& object, std::string_view key) {
    const json* value = field(object, key, false);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return unsigned_value(value);
  }

  std::optional<std::int64_t> nullable_revision(const json& object, std::string_view key) {
    const json* value = field(object, key, false);
    if (value == nullptr || value->is_null()) return std::nullopt;
    // The library calls unsigned numbers integers too, so they are excluded here and get their own
    // range check below. A revision of -3 returns from this line.
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    // 9223372036854775807 is the largest accepted; one more would not fit the signed result and
    // fails the read.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(value->get<std::uint64_t>());
    ok_ = false;
    return std::nullopt;
  }

  std::optional<Item> item(const json& value) {
    if (!object(value)) return std::nullopt;
    Item item;
    item.key = text(value, "key").value_or("");
    const auto group = text(value, "group");
    // Must come before the dereference of group, which is empty if the text was missing or of a
    // wrong type. It also catches a bad key read above.
    if (!ok_) return std::nullopt;
    const auto known = cape_group_from_code(*group);
    if (!known) {
      ok_ = false;
      return std::nullopt;
    }
    item.group = *known;
    item.name = text(value, "name").value_or("");
    item.version = text(value, "version").value_or("");
    item.hasImage = boolean(value, "hasImage", true);
    // A broken animation clears the flag, so the item is rejected below rather than kept without
    // its animation.
    if (const json* a = field(value, "animation", false); a != nullptr && !a->is_null()) item.animation = animation(*a);
    item.wearable = boolean(value, "wearable", true);
    item.revision = nullable_revision(value, "revision");
    item.canUpload = boolean(value, "canUpload", false);
    item.blocked = boolean(value, "blocked", false);
    item.bytes = nullable_count(value, "bytes");
    item.addedAt = nullable_text(value, "addedAt");
    if (const json* s = field(value, "slot", false); s != nullptr && !s->is_null()) item.slot = slot(*s);
    if (!ok_) return std::nullopt;
    return item;
  }

  std::optional<Animation> animation(const json& value) {
    if (!object(value)) return std::nullopt;
    Animation animation;
    animation.frames = count32(field(value, "frames", true));
    animation.frameWidth = count32(field(value, "frameWidth", true));
    animation.frameHeight = count32(field(value, "frameHeight", true));
    const json* delays = field(value, "delays", true);
    if (!ok_ || !delays->is_array()) {
      ok_ = false;
      return std::nullopt;
    }
    // A bad delay adds a 0 and the loop runs on; the test after it discards the whole list.
    for (const json& delay : *delays) animation.delays.push_back(count32(&delay));
    if (!ok_) return std::nullopt;
    return animation;
  }

  std::optional<SlotInfo> slot(const json& value) {
    if (!object(value)) return std::nullopt;
    SlotInfo slot;
    slot.active = boolean(value, "active", true);
    slot.expiresAt = nullable_text(value, "expiresAt");
    slot.retainedUntil = nullable_text(value, "retainedUntil");
    slot.periodEndsAt = nullable_text(value, "periodEndsAt");
    slot.uploadsUsed = count(value, "uploadsUsed", true);
    if (!ok_) return std::nullopt;
    return slot;
  }

  std::optional<Management> management(const json& value) {
    if (!object(value)) return std::nullopt;
    Management m;
    m.canUpload = boolean(value, "canUpload", true);
    m.canManage = boolean(value, "canManage", true);
    // A missing optional field takes false or 0, whereas a missing "used" or "limit" rejects the
    // object.
    m.canAdd = boolean(value, "canAdd", false);
    m.overLimit = boolean(value, "overLimit", false);
    m.used = count(value, "used", true);
    m.limit = count(value, "limit", true);
    m.animatedEnabled = boolean(value, "animatedEnabled", false);
    m.maxSlots = count(value, "maxSlots", false);
    m.uploadsLimit = count(value, "uploadsLimit", false);
    if (!ok_) return std::nullopt;
    return m;
  }

  std::optional<Uploaded> uploaded(const json& value) {
    if (!object(value)) return std::nullopt;
    Uploaded u;
    u.key = text(value, "key").value_or("");
    u.deduplicated = boolean(value, "deduplicated", true);
    if (!ok_) return std::nullopt;
    return u;
  }

  const core::JsonDocument& document_;
  // Never set back to true, so one Reader serves one read.
  bool ok_ = true;
};

}  // namespace

json capes_view_json(const CapesView& view) {
  // Starts as an explicit array so that a view without items is written as [] and not null, which
  // the reader would refuse.
  json items = json::array();
  for (const Item& item : view.items) items.push_back(item_json(item));
  return json{
      {"mode", capes_mode_code(view.mode)},
      {"worn", view.worn},
      {"items", std::move(items)},
      {"management", view.management ? management_json(*view.management) : json(nullptr)},
      {"uploaded", view.uploaded ? json{{"key", view.uploaded->key}, {"deduplicated", view.uploaded->deduplicated}}
                                 : json(nullptr)}};
}

// Called without an indent, dump() yields one line; it throws if a string is not valid UTF-8.
std::string serialize_capes_view(const CapesView& view) { return capes_view_json(view).dump(); }

std::optional<CapesView> read_capes_view(std::string_view text) {
  auto document = core::parse_json_document(text);
  if (!document) return std::nullopt;
  // The view holds its own copies of the strings, so it may outlive the local document.
  return Reader(*document).view(document->root);
}

}  // namespace tesk::capes
