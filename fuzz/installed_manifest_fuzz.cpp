// "installed-manifest.json" as a launch or a repair reads it from the game
// folder, and the plan of the files it names that a new installation leaves behind.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "game/install/installed_manifest.h"
#include "game/install/receipt.h"

using namespace tesk;
namespace fs = std::filesystem;

namespace {

// Plain storage, still there when the folder is removed at exit.
char made_folder[4096];

// A game folder with a few managed files, one of them behind a link, made once;
// in memory where the system has a tmpfs, since the receipt is written every run.
const fs::path& game_root() {
  static const fs::path root = [] {
    std::error_code error;
    const fs::path parent = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (parent / "tesk-fuzz-game-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || pattern.size() >= sizeof made_folder) std::abort();
    pattern.copy(made_folder, pattern.size());
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(made_folder, ignored);
    });
    const fs::path made = pattern;
    fs::create_directories(made / ".launcher");
    fs::create_directories(made / "minecraft" / "versions");
    fs::create_directories(made / "libraries" / "org");
    std::ofstream(made / "minecraft" / "versions" / "client.jar") << "jar";
    std::ofstream(made / "libraries" / "org" / "lib.jar") << "lib";
    fs::create_symlink("/etc", made / "natives");
    return made;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = game_root();
  {
    std::ofstream file(game::installed_manifest_path(root), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file.flush()) std::abort();
  }
  const auto manifest = game::read_installed_manifest(root);
  if (!manifest) return 0;
  const auto obsolete = game::plan_obsolete_files(root, {});
  if (!obsolete) return 0;
  for (const auto& path : *obsolete) {
    const auto relative = path.lexically_relative(root);
    fuzz::expect(!relative.empty() && *relative.begin() != "..", "an obsolete file lies in the game folder");
    fuzz::expect(!fs::is_symlink(root / "natives") || !path.string().starts_with((root / "natives").string()),
                 "nothing behind a link is planned for deletion");
  }
  return 0;
}
