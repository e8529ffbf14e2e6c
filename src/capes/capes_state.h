#pragma once
// The capes parts of Core: the cape view of one account between commands, and
// the live session with the online service (capes/online.h).

#include "capes/capes_cache.h"
#include "capes/online.h"
