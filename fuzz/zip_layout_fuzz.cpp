// A ZIP archive's layout as the package install's workers read it: the end
// record, a zip64 end record, the central directory and a local header, each
// from bytes of the archive as they come.

#include "fuzz_support.h"
#include "game/install/zip_layout.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz::text_of(data, size);
  (void)game::read_zip64_directory(bytes);
  if (const auto header = game::local_header_length(bytes)) fuzz::expect(*header >= 30, "a header holds its fields");
  const auto directory = game::find_zip_directory(bytes, 0);
  if (!directory || directory->zip64_record) return 0;
  fuzz::expect(directory->offset + directory->size <= size, "the directory lies before its end record");
  const auto places =
      game::read_central_directory(bytes.substr(directory->offset, directory->size), directory->entries);
  if (places) fuzz::expect(places->size() == directory->entries, "every record is read");
  return 0;
}
