#pragma once
// The accounts view as a JSON value, for replies that carry it as a member.

#include <nlohmann/json_fwd.hpp>

#include "accounts/view.h"

namespace tesk::accounts {

[[nodiscard]] nlohmann::ordered_json accounts_view_json(const AccountsView& view);

}  // namespace tesk::accounts
