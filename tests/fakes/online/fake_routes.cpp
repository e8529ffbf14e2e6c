// Every feature's routes, served by the executable. A feature that adds routes
// to the fake lists its install function here.

#include "fakes/online/cape_service.h"
#include "fakes/online/community_service.h"
#include "fakes/online/config_cloud.h"
#include "fakes/online/online_fake.h"
#include "fakes/online/sign_in_service.h"

namespace tesk::test::online {

void install_feature_routes(OnlineFake& fake) {
  // The executable seeds the capes through POST /_control/capes.
  (void)install_cape_routes(fake);
  // The community's records through POST /_fake/community.
  (void)install_community_routes(fake);
  // The favourites and backups start empty.
  (void)install_config_cloud(fake);
  // The Microsoft sign-in, through POST /_fake/sign-in.
  (void)install_sign_in_routes(fake);
}

}  // namespace tesk::test::online
