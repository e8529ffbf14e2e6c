#pragma once
// One launcher per data folder. The first start holds an exclusive lock on a
// file in the data folder and listens on a local socket named after that file;
// a later start finds the lock taken, asks the first to show itself and ends.
// The socket lives in the abstract namespace, so nothing is left on disk and a
// crashed instance leaves nothing stale; its name is a hash of the lock path,
// since abstract names are limited to 107 bytes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tesk::platform {

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;  // stops listening, then lets the lock go
  // The socket name (without the leading zero byte) that later starts call.
  [[nodiscard]] virtual const std::string& socket_name() const = 0;
};

struct InstanceClaim {
  enum class Outcome {
    First,       // this process is the instance; `instance` holds the lock
    ShownOther,  // another instance runs and was asked to show itself
    Unavailable  // neither could be settled; `detail` says why
  };
  Outcome outcome = Outcome::Unavailable;
  std::unique_ptr<SingleInstance> instance;
  std::string detail;
};

// Claims the instance for the lock file (its folder is created). As the first,
// on_show runs on a listening thread of its own each time a later start asks;
// the caller moves it to where it belongs. A later start waits up to `patience`
// for the first to take its call (it may be between locking and listening).
[[nodiscard]] InstanceClaim claim_single_instance(const std::filesystem::path& lock_file, std::function<void()> on_show,
                                                  std::chrono::milliseconds patience = std::chrono::seconds(5));

// The abstract socket name for a lock file path.
[[nodiscard]] std::string instance_socket_name(const std::filesystem::path& lock_file);

}  // namespace tesk::platform
