#pragma once
// The built page, compiled into the executable: one entry per file with its
// URL path, Content-Type and zlib-compressed bytes. The table is generated at
// build time from the page build's output folder.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tesk::page {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/..."
  std::string_view content_type;
  std::string_view compressed;  // a zlib stream
  std::size_t size = 0;         // inflated
};

// Every file, sorted by path; empty when the build found no page.
[[nodiscard]] std::span<const EmbeddedFile> embedded_files();

// The entry of a request path ("/" is "/index.html"); nothing when the page has
// no such file. The path is matched exactly, without a query.
[[nodiscard]] const EmbeddedFile* find_embedded_file(std::string_view url_path);

// The file's bytes, inflated.
[[nodiscard]] std::string embedded_file_bytes(const EmbeddedFile& file);

// The content security policy every page file is served with.
[[nodiscard]] std::string_view content_security_policy();

}  // namespace tesk::page
