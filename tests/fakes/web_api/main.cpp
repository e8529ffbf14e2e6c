// The web-API fake as a program, for the browser tests and by hand:
//
//   tesk-web-api-fake [--port N]
//
// Prints "http://127.0.0.1:<port>" (what TESK_WEB_API_URL takes) as its first
// line and serves the documents loaded through "/_fake/documents", every
// feature's routes and the control routes under "/_fake/" until SIGTERM or SIGINT.

#include "fakes/online/fake_program.h"
#include "fakes/web_api/web_api_fake.h"

int main(int argc, char** argv) {
  using namespace tesk::test;
  return run_fake_program<web::WebApiFake>("tesk-web-api-fake", argc, argv, web::install_web_api_routes);
}
