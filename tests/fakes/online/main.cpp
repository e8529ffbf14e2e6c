// The online-service fake as a program, for the browser tests and by hand:
//
//   tesk-online-fake [--port N]
//
// Prints "http://127.0.0.1:<port>" as its first line and serves the session,
// the join, the textures, every feature's routes and the control routes under
// "/_fake/" until SIGTERM or SIGINT.

#include "fakes/online/fake_program.h"
#include "fakes/online/online_fake.h"

int main(int argc, char** argv) {
  using namespace tesk::test;
  return run_fake_program<online::OnlineFake>("tesk-online-fake", argc, argv, online::install_feature_routes);
}
