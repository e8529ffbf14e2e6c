#pragma once
// export_diagnostics saves the report where the player chooses;
// reveal_diagnostics shows the last one saved in this process.

#include "core/dispatcher.h"

namespace tesk::update {

void register_diagnostics_commands(core::Dispatcher& dispatcher);

}  // namespace tesk::update
