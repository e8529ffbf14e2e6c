/*
 * Compares the page files embedded in the program with the folder they were built from,
 * TESK_PAGE_DIR. One walk of that folder gives a map from URL path to disk file, and the first
 * test holds the table to it by count, path and unpacked bytes. The other tests check the lookup
 * rules, a broken entry and the policy text. Tests that need a built page skip when there is none.
 */
#include "page/embedded_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace tesk::page {
namespace {

namespace fs = std::filesystem;

// The page folder as the build saw it: every file but the dot files, by URL path.
std::map<std::string, fs::path> page_folder_files() {
  std::map<std::string, fs::path> files;
  const fs::path root = TESK_PAGE_DIR;
  std::error_code error;
  // A build without a page may have no folder; the iterator below would throw on it, so the map
  // stays empty.
  if (!fs::is_directory(root, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path relative = entry.path().lexically_relative(root);
    // Only the last path part is tested for a dot: .gitkeep is left out, while .cache/a.js would
    // be kept.
    if (!entry.is_regular_file() || relative.filename().string().starts_with('.')) continue;
    files.emplace("/" + relative.generic_string(), entry.path());
  }
  return files;
}

TEST(EmbeddedFilesTest, TheTableHoldsEveryBuiltFileByteForByte) {
  const auto on_disk = page_folder_files();
  // Compared before the skip, so an empty folder still demands an empty table. With equal counts
  // and each disk file found below, the table can hold no extra entry.
  ASSERT_EQ(embedded_files().size(), on_disk.size()) << "page folder " << TESK_PAGE_DIR;
  if (on_disk.empty()) GTEST_SKIP() << "no built page in " << TESK_PAGE_DIR;

  for (const auto& [url_path, file] : on_disk) {
    const EmbeddedFile* entry = find_embedded_file(url_path);
    ASSERT_NE(entry, nullptr) << url_path;
    EXPECT_EQ(entry->path, url_path);
    EXPECT_EQ(embedded_file_bytes(*entry), test::read_file(file)) << url_path;
  }
}

TEST(EmbeddedFilesTest, LookupMapsTheRootAndTypesByExtension) {
  if (find_embedded_file("/index.html") == nullptr) GTEST_SKIP() << "no built page in " << TESK_PAGE_DIR;
  // Compares pointers: the root must give the very same entry, not an equal copy.
  EXPECT_EQ(find_embedded_file("/"), find_embedded_file("/index.html"));
  EXPECT_EQ(find_embedded_file("/index.html")->content_type, "text/html; charset=utf-8");
  for (const auto& file : embedded_files()) {
    if (file.path.ends_with(".js")) {
      EXPECT_EQ(file.content_type, "text/javascript; charset=utf-8") << file.path;
    } else if (file.path.ends_with(".css")) {
      EXPECT_EQ(file.content_type, "text/css; charset=utf-8") << file.path;
    }
  }
  for (const char* missing : {"", "index.html", "/index.html?x=1", "/INDEX.HTML", "/assets", "/assets/", "/nope.js"})
    EXPECT_EQ(find_embedded_file(missing), nullptr) << missing;
}

TEST(EmbeddedFilesTest, CorruptBytesInflateToNothing) {
  const EmbeddedFile broken{"/x.txt", "text/plain", "not a zlib stream", 5};
  EXPECT_EQ(embedded_file_bytes(broken), "");
}

TEST(EmbeddedFilesTest, PolicyIsTheApplicationConfigurationsText) {
  const auto application = nlohmann::json::parse(test::read_file(fs::path(TESK_SOURCE_DIR) / "app/application.json"));
  EXPECT_EQ(content_security_policy(), application.at("contentSecurityPolicy").get<std::string>());
  // The text is also spelled out here, so changing the policy in application.json alone fails this
  // test.
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
            "font-src 'self'; connect-src 'self' ipc: http://ipc.localhost data: blob:");
}

}  // namespace
}  // namespace tesk::page
