#include "page/embedded_files.h"

#include <zlib.h>

#include <algorithm>

namespace tesk::page {

const EmbeddedFile* find_embedded_file(std::string_view url_path) {
  if (url_path == "/") url_path = "/index.html";
  const auto files = embedded_files();
  const auto found = std::ranges::lower_bound(files, url_path, {}, &EmbeddedFile::path);
  if (found == files.end() || found->path != url_path) return nullptr;
  return &*found;
}

std::string embedded_file_bytes(const EmbeddedFile& file) {
  std::string bytes(file.size, '\0');
  auto length = static_cast<uLongf>(bytes.size());
  const int status =
      uncompress(reinterpret_cast<Bytef*>(bytes.data()), &length,
                 reinterpret_cast<const Bytef*>(file.compressed.data()), static_cast<uLong>(file.compressed.size()));
  // The table is made by the build, so a stream that does not inflate to its
  // recorded size means a broken build; serve nothing rather than half a file.
  if (status != Z_OK || length != bytes.size()) return {};
  return bytes;
}

std::string_view content_security_policy() {
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
         "font-src 'self'; connect-src 'self' ipc: http://ipc.localhost data: blob:";
}

}  // namespace tesk::page
