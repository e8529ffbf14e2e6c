#pragma once
// The capes parts of Core: the cape view of one account between commands, and
// the live session with the online service.

namespace tesk::capes {

struct CapesCache {};

struct OnlineSessions {};

}  // namespace tesk::capes
