#pragma once
// The packs page's commands: pack_list, pack_use, open_packs_folder,
// pack_files and install_pack.

#include <filesystem>
#include <functional>

#include "core/dispatcher.h"

namespace tesk::content::packs {

// The game folder as the settings say at the moment of the call.
using GameRootFn = std::function<std::filesystem::path(core::Core&)>;

void register_pack_commands(core::Dispatcher& dispatcher, GameRootFn game_root);

}  // namespace tesk::content::packs
