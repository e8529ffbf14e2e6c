#pragma once
// The quick reader of the game manifest: one pass of RapidJSON's SAX reader
// that builds the records as the events come, for the large manifests every
// launch reads. It keeps the strict reader's rules (keys of a record once
// each, unknown keys skipped whatever they hold, records as objects or arrays,
// sizes whole numbers from 0 to 2^64-1), but says only whether it read the
// text: parse_manifest asks the strict reader for the words of a refusal.

#include <optional>
#include <string_view>

#include "game/files/manifest.h"

namespace tesk::game {

// The manifest, or none when any rule is broken.
[[nodiscard]] std::optional<Manifest> read_manifest_events(std::string_view json);

}  // namespace tesk::game
