#pragma once
// Views built from what the service said: the library view, the choice of the
// official capes, and the cape an upload answer names.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "capes/library.h"
#include "capes/view.h"

namespace tesk::capes {

// The library view in mode "library": follow, none, the official capes, the
// library's items and, with the client jar, the built-in capes.
[[nodiscard]] CapesView library_view(const CapeLibrary& library, const OfficialCapes& official, bool client_jar);

// The fetched list when there is one, else the library's synced copy.
[[nodiscard]] std::optional<OfficialCapes> choose_official_capes(const std::optional<OfficialCapes>& fetched,
                                                                 const std::optional<OfficialCapes>& from_library);

// "uploadedId" as a custom key, else "animatedSlotId" as an animated key.
[[nodiscard]] std::optional<Uploaded> read_upload_answer(const nlohmann::json& answer);

}  // namespace tesk::capes
