#pragma once
// The capes parts of Core: the cape view of one account between commands, and
// the live session with the online service.

#include "capes/capes_cache.h"

namespace tesk::capes {

struct OnlineSessions {};

}  // namespace tesk::capes
