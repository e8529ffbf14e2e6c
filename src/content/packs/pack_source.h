#pragma once
// One resource pack opened for reading: a folder, or a ZIP archive (from its
// file, or from bytes in memory for an import). Only pack_source.cpp sees libzip.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::content::packs {

class PackSource {
 public:
  PackSource(PackSource&&) noexcept;
  PackSource& operator=(PackSource&&) noexcept;
  ~PackSource();

  [[nodiscard]] static PackSource folder(std::filesystem::path path);
  // The archive's central directory is read once; nothing when the ZIP reader
  // refuses the file.
  [[nodiscard]] static std::optional<PackSource> archive_file(const std::filesystem::path& path);
  // Reads the bytes in place (they must outlive the source), refusing an
  // archive whose central directory is inconsistent.
  [[nodiscard]] static std::optional<PackSource> archive_bytes(std::string_view bytes);

  [[nodiscard]] bool is_folder() const { return archive_ == nullptr; }

  // Whether a file or folder entry of exactly this relative name exists.
  [[nodiscard]] bool has(std::string_view relative) const;
  // The whole file when it is a regular file (a non-folder entry) of at most
  // `limit` bytes that reads without error; nothing otherwise.
  [[nodiscard]] std::optional<std::string> read(std::string_view relative, std::uint64_t limit) const;
  // The archive's entry names as the ZIP reader decodes them; none for a folder.
  [[nodiscard]] std::vector<std::string> entry_names() const;

 private:
  struct Archive;
  PackSource(std::filesystem::path folder, std::unique_ptr<Archive> archive);
  std::filesystem::path folder_;
  std::unique_ptr<Archive> archive_;
};

// A folder (links followed) is a Folder source; any other path is tried as an archive.
[[nodiscard]] std::optional<PackSource> open_pack_source(const std::filesystem::path& path);

// `read` of the source; kept as the one name every reader calls.
[[nodiscard]] std::optional<std::string> read_pack_file(const PackSource& source, std::string_view relative,
                                                        std::uint64_t limit);

// The bytes without a leading UTF-8 byte-order mark.
[[nodiscard]] std::string_view strip_utf8_bom(std::string_view bytes);

}  // namespace tesk::content::packs
