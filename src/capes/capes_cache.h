#pragma once
// Core's part for the cape view: the view last remembered and whose it is.

#include <optional>
#include <string>

#include "capes/view.h"

namespace tesk::capes {

struct RememberedView {
  std::string account;  // the name of the account it belongs to
  CapesView view;
};

struct CapesCache {
  std::optional<RememberedView> remembered;
};

}  // namespace tesk::capes
