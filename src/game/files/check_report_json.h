#pragma once
// The JSON form of a check report, for the events and results that embed it.

#include <nlohmann/json.hpp>

#include "game/files/check_report.h"

namespace tesk::game {

[[nodiscard]] nlohmann::ordered_json check_report_json(const CheckReport& report);

}  // namespace tesk::game
