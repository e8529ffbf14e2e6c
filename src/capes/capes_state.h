#pragma once
// The capes part of Core: the cape view of one account between commands.
// The live session with the online service is capes/online.h.

namespace tesk::capes {

struct CapesCache {};

}  // namespace tesk::capes
