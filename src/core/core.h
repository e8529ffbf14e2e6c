#pragma once
// The one shared state of the back end. Built once before the window exists,
// shared by reference count with every command and the threads they start, and
// kept until the process ends. Each part has a lock of its own (see guarded.h
// for the order); exitAfterGame and directoryCancel are atomic.
//
// The parts that later subsystems own are declared here and defined by them;
// the assembly that knows every type builds and destroys Core.

#include <atomic>
#include <memory>
#include <optional>

#include "core/busy.h"
#include "core/config.h"
#include "core/file_locks.h"
#include "core/guarded.h"

namespace tesk::accounts {
struct AccountStore;
}
namespace tesk::game {
struct LaunchState;
struct RepairState;
}  // namespace tesk::game
namespace tesk::update {
struct UpdateState;
}
namespace tesk::capes {
struct CapesCache;
class OnlineSessions;
}  // namespace tesk::capes
namespace tesk::community {
struct LinkSession;
}

namespace tesk::core {

struct Core {
  // Defined by the assembly, where every part's type is complete.
  Core(Config loaded_config, accounts::AccountStore loaded_accounts);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  Guarded<Config> config{LockRank::Settings};
  std::unique_ptr<Guarded<accounts::AccountStore>> accounts;
  Guarded<BusyFlags> busy{LockRank::Busy};
  std::unique_ptr<Guarded<game::LaunchState>> launch;
  std::unique_ptr<Guarded<game::RepairState>> repair;
  std::unique_ptr<Guarded<update::UpdateState>> update;
  std::unique_ptr<Guarded<capes::CapesCache>> capesCache;
  std::unique_ptr<capes::OnlineSessions> online;  // locks itself
  // The game's files that commands read, change and write back (options.txt,
  // the cape selections), and the pack folders while an import picks a free
  // name; the launcher's own files are under their part's lock.
  FileLocks files;
  Guarded<std::optional<std::shared_ptr<community::LinkSession>>> linkSession{LockRank::LinkSession};
  Guarded<std::optional<CancelFlag>> bindCancel{LockRank::BindCancel};
  Guarded<std::optional<CancelFlag>> loginCancel{LockRank::LoginCancel};
  std::atomic<bool> exitAfterGame{false};
  const CancelFlag directoryCancel = make_cancel_flag();
};

}  // namespace tesk::core
