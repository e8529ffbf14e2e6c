#pragma once
// The tidy-up before anything else starts: the copy a self-update left behind,
// the installer's placeholder files, and the data of older launcher versions.
// Every step is best effort: a failure leaves things as they were and says
// nothing, so start-up always goes on.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "core/busy.h"

namespace tesk::launcher {

// The text an installer writes into the files that stand in for programs it
// has not unpacked yet.
inline constexpr std::string_view kPlaceholderMarker = "TESK_LAUNCHER_PLACEHOLDER";

// True when one of the arguments is exactly `flag`.
[[nodiscard]] bool has_argument(std::span<const std::string_view> args, std::string_view flag);

// Deletes "<exe>.old". With after_update the exiting old process may still hold
// it, so it is tried every 100 ms for up to 15 s; otherwise once.
void remove_old_copy(const std::filesystem::path& exe, bool after_update,
                     const core::WaitClock& clock = core::system_wait_clock());

// When "runtime/release" in the folder is text holding the marker, the
// installer never finished: "runtime" and "app" go, and so do the program
// files that are only placeholders. A real program file is not text and stays.
void cleanup_installer_placeholders(const std::filesystem::path& exe_dir);

// Copies a regular file over the target, creating its folders; errors ignored.
void copy_if_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Brings settings, accounts and account pictures over from an older layout
// under legacy_root, but only into a data folder that has no settings yet.
// Accounts already in the data folder are never replaced.
void migrate_legacy_data(const std::filesystem::path& legacy_root);

// The three steps in their order, for the running executable (nothing when its
// path is unknown): the old copy, the placeholders, then the legacy data of
// the executable's folder and of LOCALAPPDATA/TeskLauncher (the latter only
// when TESK_DATA_ROOT is unset).
void tidy_up_before_start(const std::optional<std::filesystem::path>& exe, bool after_update,
                          const core::WaitClock& clock = core::system_wait_clock());

// The message shown when the web view's runtime is missing.
inline constexpr std::string_view kRuntimeMissingCaption = "Tesk Launcher";
[[nodiscard]] std::string_view runtime_missing_text();

}  // namespace tesk::launcher
