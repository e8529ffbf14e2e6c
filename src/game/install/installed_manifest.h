#pragma once
// The installed manifest ("installed-manifest.json" in the game folder's
// ".launcher" folder): the receipt of the last installation that finished
// completely. Reading it is in receipt.h; here it is written, the files of the
// previous installation that a new manifest leaves behind are listed, and the
// full-package folder is emptied after an installation.
//
// The writers (launch sync, repair) hold the game-folder lock while they plan,
// delete and write; the receipt is only ever replaced whole, so readers need
// no lock.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "game/files/manifest.h"
#include "game/game_error.h"
#include "game/install/receipt.h"

namespace tesk::game {

// The file's text: compact JSON, keys in field order; "platform" and
// "bootstrap" only when present, "extractTo" only when present, "executable"
// (true) only when set. The manifest reader gives the same Manifest back.
[[nodiscard]] std::string serialize_installed_manifest(const Manifest& manifest);

// Writes the receipt with write_atomic (the ".launcher" folder is created when
// missing): the old file stays whole, or the new one replaces it whole. Io on
// failure; nothing else is touched.
[[nodiscard]] std::expected<void, GameError> write_installed_manifest(const std::filesystem::path& root,
                                                                      const Manifest& manifest);

// Two resolved manifest paths name the same file when these keys are equal:
// the path as text (undecodable bytes replaced), lower-cased.
[[nodiscard]] std::string manifest_path_key(const std::filesystem::path& resolved);

// The files of the installed manifest that the new files no longer name, as
// paths below root in the installed manifest's order; deletes nothing. Left
// out: entries that are no longer valid paths, files inside a new extractTo
// folder, and whatever is missing, a folder or a link. Empty when there is no
// installed manifest. Fails with the new files' path errors (ManifestInvalid),
// Io, or UnsafePath when an old file lies behind a link.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, GameError> plan_obsolete_files(
    const std::filesystem::path& root, const std::vector<ManifestFile>& new_files);

// Removes, from the folder ".launcher/bootstrap" (unless it is a link), the
// packages "<sha>.zip", their staging folders "<sha>.zip.unpacked" and partial
// downloads "<sha>.zip.<sha>.download" (each sha 64 lower-case hex digits).
// Every other entry stays. Best effort: what cannot be removed stays for the
// next time.
void clean_package_folder(const std::filesystem::path& root);

}  // namespace tesk::game
