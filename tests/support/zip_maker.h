#pragma once
// Writes a ZIP archive entry by entry with libzip; names are stored exactly as
// given. For the suites that link libzip (the game suite and its benchmarks).

#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <string>

namespace tesk::test {

class ZipMaker {
 public:
  explicit ZipMaker(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    int error = 0;
    archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive_, nullptr) << "zip_open: " << error;
  }
  ~ZipMaker() {
    if (archive_ != nullptr) zip_discard(archive_);
  }
  ZipMaker(const ZipMaker&) = delete;
  ZipMaker& operator=(const ZipMaker&) = delete;

  // Deflated unless `stored`.
  zip_int64_t file(const std::string& name, std::string content, bool stored = false) {
    const std::string& held = held_.emplace_back(std::move(content));
    zip_source_t* source = zip_source_buffer(archive_, held.data(), held.size(), 0);
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << name << ": " << zip_strerror(archive_);
    if (index < 0) zip_source_free(source);
    if (index >= 0 && stored) {
      EXPECT_EQ(zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    }
    return index;
  }
  // An entry that unzip would create as a symbolic link to target.
  void symlink(const std::string& name, const std::string& target) {
    const auto index = file(name, target);
    EXPECT_EQ(zip_file_set_external_attributes(archive_, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                               static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
              0);
  }
  void folder(const std::string& name) { EXPECT_GE(zip_dir_add(archive_, name.c_str(), ZIP_FL_ENC_UTF_8), 0); }
  void close() {
    ASSERT_EQ(zip_close(archive_), 0) << zip_strerror(archive_);
    archive_ = nullptr;
  }

 private:
  zip_t* archive_ = nullptr;
  std::list<std::string> held_;  // libzip reads the contents when the archive is closed
};

}  // namespace tesk::test
