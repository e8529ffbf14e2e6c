// Entry names of the full installation package, as the package scan reads
// them: an entry counts only under its canonical manifest path.

#include <filesystem>

#include "fuzz_support.h"
#include "game/folder/directory.h"

using namespace tesk;

// Turns arbitrary bytes into a manifest key and checks the result: check_manifest_path must accept
// exactly the same names, the key must split into plain components, and feeding the key back must
// give the same key.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path root = "/nonexistent/game";
  const auto name = fuzz::text_of(data, size);
  const auto key = game::manifest_relative_path(root, name);
  fuzz::expect(key.has_value() == game::check_manifest_path(root, name).has_value(),
               "the key and the path accept the same names");
  if (!key) return 0;
  fuzz::expect(!key->empty() && !key->starts_with('/') && !key->ends_with('/'), "a key is relative");
  std::size_t begin = 0;
  // The bound is inclusive so that an empty last component would still be looked at. For "a/b" the
  // parts start at 0 and 2, then begin becomes 4, past the size of 3.
  while (begin <= key->size()) {
    auto end = key->find('/', begin);
    if (end == std::string::npos) end = key->size();
    const auto part = std::string_view(*key).substr(begin, end - begin);
    fuzz::expect(!part.empty() && part != "." && part != "..", "a key never climbs");
    fuzz::expect(part.find('\\') == std::string_view::npos && part.find('\0') == std::string_view::npos,
                 "a key holds plain components");
    begin = end + 1;
  }
  const auto again = game::manifest_relative_path(root, *key);
  fuzz::expect(again && *again == *key, "a key is its own canonical form");
  return 0;
}
