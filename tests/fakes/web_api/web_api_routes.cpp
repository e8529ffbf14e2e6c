// Every feature's web API routes, served by the executable. A feature that
// adds routes to the fake lists its install function here.

#include "fakes/web_api/web_api_fake.h"

namespace tesk::test::web {

void install_web_api_routes(WebApiFake& fake) {
  // The announcements and the scene are plain documents (POST /_fake/documents).
  (void)fake;
}

}  // namespace tesk::test::web
