#pragma once
// The handle of the community link worker, kept in Core while a link flow runs.

namespace tesk::community {

struct LinkSession {};

}  // namespace tesk::community
