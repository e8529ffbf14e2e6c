// Every feature's routes, served by the executable. A feature that adds routes
// to the fake lists its install function here.

#include "fakes/online/cape_service.h"
#include "fakes/online/community_service.h"
#include "fakes/online/online_fake.h"

namespace tesk::test::online {

void install_feature_routes(OnlineFake& fake) {
  // The executable seeds the capes through POST /_control/capes.
  (void)install_cape_routes(fake);
  // The community's records through POST /_fake/community.
  (void)install_community_routes(fake);
}

}  // namespace tesk::test::online
