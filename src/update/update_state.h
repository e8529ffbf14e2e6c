#pragma once
// The launcher-update part of Core: the pending update found by the last
// check, the cancel flag of a running update, a generation counter that
// tells a finishing check whether its result is still wanted, and whether the
// player put an optional update off for this run.

#include <cstdint>
#include <optional>
#include <string>

#include "core/busy.h"
#include "update/update_info.h"

namespace tesk::update {

using PendingUpdate = UpdateInfo;

struct UpdateState {
  std::optional<PendingUpdate> pending;
  std::optional<core::CancelFlag> cancel;
  std::uint64_t generation = 0;
  // Set by "later" on an optional update and kept until the launcher exits:
  // the page, which boots again after each game and each return from the
  // tray, offers only a required update by itself then.
  bool later = false;
};

// Drops the pending update after the account or the channel changed, so the
// next check starts afresh.
inline void forget_pending_update(UpdateState& state) {
  state.pending.reset();
  ++state.generation;
}

}  // namespace tesk::update
