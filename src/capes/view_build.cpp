/*
 * Turns the service's answers into the records the page works with. library_view first settles the
 * worn key from the selection and the official capes, then lists the items in display order.
 * read_upload_answer reduces an upload answer to the key of the cape it names, or to nothing when
 * no valid id is there.
 */
#include "capes/view_build.h"

#include <nlohmann/json.hpp>

#include "capes/builtin.h"
#include "capes/player_uuid.h"
#include "core/ascii.h"

namespace tesk::capes {
namespace {

// A selection without its id falls back to "follow", except a built-in one, which falls back to
// "none".
std::string worn_from_selection(const CapeSelection& selection, const OfficialCapes& official) {
  const auto keyed = [](std::string_view prefix, const std::optional<std::string>& id, std::string fallback) {
    return id ? std::string(prefix) + *id : fallback;
  };
  if (selection.kind == "none") return "none";
  if (selection.kind == "custom") return keyed("custom:", selection.capeId, "follow");
  if (selection.kind == "granted") return keyed("granted:", selection.capeId, "follow");
  if (selection.kind == "animated") return keyed("animated:", selection.slotId, "follow");
  if (selection.kind == "builtin") return keyed("builtin:", selection.builtinId, "none");
  if (selection.kind == "official") {
    // The selection's own id wins over the active cape. Without it, an activeCapeId of "7" gives
    // "official:7", and with neither the result is "follow".
    if (selection.capeId) return "official:" + *selection.capeId;
    return keyed("official:", official.activeCapeId, "follow");
  }
  // A kind not listed above counts as "follow".
  return "follow";
}

std::optional<std::string> read_dashed_id(const nlohmann::json& answer, std::string_view key) {
  if (!answer.is_object()) return std::nullopt;
  const auto found = answer.find(key);
  if (found == answer.end() || !found->is_string()) return std::nullopt;
  // Lowered before the check, so the key built from the id is lower case however the service wrote
  // it. An id of 32 digits without dashes is refused.
  std::string id = core::lowered_ascii(found->get<std::string>());
  if (!is_dashed_uuid(id)) return std::nullopt;
  return id;
}

}  // namespace

CapesView library_view(const CapeLibrary& library, const OfficialCapes& official, bool client_jar) {
  CapesView view;
  view.mode = CapesMode::Library;
  view.worn = worn_from_selection(library.selection, official);
  view.items.push_back(basic_item("follow", active_texture_hash(official)));
  view.items.push_back(basic_item("none", std::nullopt));
  for (Item& item : official_items(official)) view.items.push_back(std::move(item));
  view.items.insert(view.items.end(), library.items.begin(), library.items.end());
  // Takes the worn key, so view.worn must be settled before this call.
  append_builtin_items(view.items, client_jar, std::string_view(view.worn));
  view.management = library.management;
  return view;
}

std::optional<OfficialCapes> choose_official_capes(const std::optional<OfficialCapes>& fetched,
                                                   const std::optional<OfficialCapes>& from_library) {
  // A fetched list wins even when it holds no capes.
  if (fetched) return fetched;
  return from_library;
}

std::optional<Uploaded> read_upload_answer(const nlohmann::json& answer) {
  std::optional<std::string> key;
  // A malformed uploadedId counts as absent, so the slot id is still tried.
  if (auto id = read_dashed_id(answer, "uploadedId"))
    key = "custom:" + *id;
  else if (auto slot = read_dashed_id(answer, "animatedSlotId"))
    key = "animated:" + *slot;
  if (!key) return std::nullopt;
  bool deduplicated = false;
  if (answer.is_object()) {
    const auto found = answer.find("deduplicated");
    // A missing or non-boolean flag reads as false and does not reject the answer.
    deduplicated = found != answer.end() && found->is_boolean() && found->get<bool>();
  }
  return Uploaded{std::move(*key), deduplicated};
}

}  // namespace tesk::capes
