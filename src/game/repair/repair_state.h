#pragma once
// The check-and-repair part of Core: the last check report, the last repair
// result, the last check failure and the cancel flag of a running check or repair.

#include <memory>
#include <optional>

#include "core/busy.h"
#include "core/errors.h"

namespace tesk::game {

struct CheckReport;
struct RepairResult;

struct RepairState {
  std::shared_ptr<const CheckReport> report;
  std::shared_ptr<const RepairResult> result;
  std::optional<core::CommandError> check_failure;
  std::optional<core::CancelFlag> cancel;
};

}  // namespace tesk::game
