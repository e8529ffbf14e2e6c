// Tesk Launcher: the entry point.

#include <string_view>
#include <vector>

#include "desktop/run_launcher.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv, argv + argc);
  return tesk::desktop::run_launcher(args);
}
