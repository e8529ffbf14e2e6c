// pack.mcmeta and dropped pack archives, as a downloaded pack would bring them:
// the bytes are read as pack.mcmeta (JSON with the nesting cap, the flattened
// description, the format) and as a ZIP archive to classify.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/packs/pack_import.h"
#include "content/packs/pack_list.h"
#include "content/packs/pack_source.h"
#include "content/packs/pack_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesk::content::packs;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto value = parse_pack_json(strip_utf8_bom(bytes))) {
    if (value->is_object()) {
      if (const auto pack = value->find("pack"); pack != value->end() && pack->is_object()) {
        if (const auto description = pack->find("description"); description != pack->end())
          (void)flatten_text_component(*description);
      }
    }
    (void)pack_format_of(*value);
  }
  if (const auto archive = PackSource::archive_bytes(bytes)) {
    (void)classify_pack_archive(archive->entry_names());
    (void)archive->read("pack.mcmeta", kMaxMcmetaBytes);
  }
  (void)split_text_lines(bytes);
  return 0;
}
