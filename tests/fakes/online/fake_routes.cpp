// Every feature's routes, served by the executable. A feature that adds routes
// to the fake lists its install function here.

#include "fakes/online/online_fake.h"

namespace tesk::test::online {

void install_feature_routes(OnlineFake& fake) { (void)fake; }

}  // namespace tesk::test::online
