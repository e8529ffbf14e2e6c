#pragma once
// The self-update: start_update decides whether the pending update may run,
// the update thread downloads and checks the installer and hands over to the
// installer helper, and the launcher then exits.

#include <filesystem>
#include <memory>
#include <optional>

#include "accounts/account.h"
#include "core/app_handle.h"
#include "core/busy.h"
#include "core/errors.h"
#include "update/update_info.h"
#include "update/update_services.h"

namespace tesk::core {
struct Core;
}

namespace tesk::update {

// The launcher's file name when installed; compared without regard to ASCII case.
inline constexpr std::string_view kInstalledExecutableName = "TeskLauncher";
inline constexpr std::string_view kInvalidInstallerText = "Invalid installer executable";

// <data>/update-cache/next/<channel>/<version>
[[nodiscard]] std::filesystem::path update_cache_folder(const UpdateInfo& info);

// The body of start_update: "busy", "update.none", or the thread started.
[[nodiscard]] core::Result<void> start_update(core::AppHandle& app, std::shared_ptr<core::Core> core,
                                              std::shared_ptr<const UpdateServices> services);

// Sets the running update's cancel flag; nothing when none runs.
void cancel_update(core::Core& core);

// The update thread's body; its outcome reaches the page only as events.
void run_self_update(core::AppHandle& app, core::Core& core, const UpdateServices& services, const UpdateInfo& info,
                     const std::optional<accounts::Account>& account, const core::CancelFlag& cancel);

}  // namespace tesk::update
