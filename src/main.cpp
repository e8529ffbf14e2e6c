// Tesk Launcher: the entry point.

#include <cstdio>

#include "core/config.h"
#include "core/paths.h"

int main() {
  // The window and the page arrive with the desktop shell; until then the
  // launcher loads its settings and says where it keeps its data.
  const auto config = tesk::core::load_config();
  std::printf("Tesk Launcher 2.0.7\ndata folder: %s\nsettings: %s\n", tesk::core::data_root().c_str(),
              tesk::core::serialize_config(config).c_str());
  return 0;
}
