/*
 * Runs the install of a game package with real archives in a temporary folder, from the download
 * to the files in the game root. The tests build a manifest in memory, write an archive that
 * follows or breaks it, and call install_package_zip, which extracts into a staging folder and
 * then moves verified files to their targets. Inode numbers show whether a file was kept, moved or
 * written anew. A second fixture adds a local HTTP server for interrupted downloads, and a third
 * covers extract_zip_to, which unpacks an archive without a manifest.
 */
#include "game/install/bootstrap.h"

#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <random>
#include <set>

#include "core/digest.h"
#include "fakes/loopback_http_server.h"
#include "game/files/download.h"
#include "game/folder/directory.h"
#include "game/install/bootstrap_zip.h"
#include "support/temp_dir.h"
#include "support/zip_maker.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using test::FakeRequest;
using test::FakeResponse;
using test::LoopbackHttpServer;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;
using test::ZipMaker;

// The same seed gives the same bytes on every run. They do not compress, so an archive of them
// stays about as large as its content.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

// Every file and link below the folder, as paths relative to it.
std::set<std::string> entries_below(const fs::path& folder) {
  std::set<std::string> out;
  // Links are not entered. The iterator throws when the folder is missing, so a test that expects
  // an empty set also needs the folder itself to exist.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // is_directory follows links; without asking is_symlink first, a link to a folder would be
    // left out.
    if (it->is_symlink() || !it->is_directory()) {
      out.insert(fs::relative(it->path(), folder).generic_string());
    }
  }
  return out;
}

std::set<std::string> symlinks_below(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink()) out.insert(entry.path().string());
  }
  return out;
}

// The number belongs to the entry itself, not to a link's target. A rename within one file system
// keeps it, so an equal number later means the file was moved or left alone, not replaced by a
// newly extracted one.
ino_t inode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

bool is_executable(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

class PackageTest : public testing::Test {
 protected:
  TempDir dir;
  const fs::path root = dir / "game";
  // 64 characters is the length of a SHA-256 in hex, but this is not the archive's digest: the
  // install does not check the package against its name. The order of these members matters, since
  // each path is built from the one before.
  const fs::path package = package_zip_path(root, std::string(64, 'a'));
  const fs::path staging = package_staging_path(package);
  std::vector<ManifestFile> files;
  std::map<std::string, std::string> contents;  // by manifest path
  std::atomic<bool> stop{false};
  // Every install() adds to this list, so a test that installs twice and counts the reports must
  // clear it in between.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  // Runs inside the install's progress callback, which lets a test set stop at an exact entry.
  std::function<void(std::uint64_t, std::uint64_t)> on_report;

  void add_file(const std::string& path, std::string content, bool executable = false) {
    // Digest and size are taken here, before the next line moves the content away.
    files.push_back({path, "files/" + path, core::sha256_hex(content), content.size(), std::nullopt, executable});
    contents[path] = std::move(content);
  }

  // count files spread over the managed folders, the first one the runtime's java.
  void add_files(int count) {
    for (int i = 0; i < count; ++i) {
      static constexpr const char* kFolders[] = {"libraries/lib", "assets/objects/a", "minecraft/m"};
      const std::string path = i == 0 ? std::string("java/bin/java")
                                      : kFolders[i % 3] + std::to_string(i % 4) + "/file" + std::to_string(i) + ".bin";
      // The padding repeats every 13 files. For i = 5 the path is minecraft/m1/file5.bin with 485
      // extra bytes.
      add_file(path, "content of " + path + std::string(static_cast<std::size_t>(i % 13) * 97, 'x'));
    }
  }

  // The archive of every manifest file, with extra entries put in after the
  // first `at` files.
  void write_package(const std::function<void(ZipMaker&)>& extra = {}, std::size_t at = 3) {
    ZipMaker zip(package);
    for (std::size_t i = 0; i < files.size(); ++i) {
      // The extra entries are written only if there are more than `at` files. By default files 0
      // to 2 come first, so an extra entry that names one of them is the second of its name.
      if (i == at && extra) extra(zip);
      zip.file(files[i].path, contents[files[i].path]);
    }
    zip.close();
  }

  std::expected<void, GameError> install(const WritePathGuard& guard = {}) {
    return install_package_zip(
        root, package, staging, files, guard,
        [this](std::uint64_t done, std::uint64_t total) {
          reports.emplace_back(done, total);
          if (on_report) on_report(done, total);
        },
        stop);
  }

  [[nodiscard]] fs::path target(const ManifestFile& file) const { return root / file.path; }
  [[nodiscard]] fs::path staged(const ManifestFile& file) const { return staging / file.path; }

  // Everything written outside the staging folder, besides the package itself.
  [[nodiscard]] std::set<std::string> written_outside_staging() const {
    // The whole temporary folder is searched, not just the game root, so a file that climbed out
    // of the root is found as well.
    std::set<std::string> out;
    for (const auto& path : entries_below(dir.path())) {
      const fs::path full = dir.path() / path;
      if (full != package && !is_under_folder(full.string(), staging.string())) out.insert(path);
    }
    return out;
  }

  void expect_installed(const ManifestFile& file) const {
    EXPECT_TRUE(file_matches_quiet(target(file), file.sha256, file.size)) << file.path;
  }
};

TEST_F(PackageTest, InstallsAGoodPackageVerifyingEveryFile) {
  add_files(40);
  write_package([](ZipMaker& zip) {
    zip.folder("libraries");  // folder entries of the managed folders are skipped
    zip.folder("minecraft/m1");
  });
  // One file is already right and must be kept as it is, not extracted again.
  write_file(target(files[5]), contents[files[5].path]);
  const auto kept_inode = inode_of(target(files[5]));

  // The text after << is evaluated only when the assertion fails, so on success the second install
  // there never runs and adds nothing to reports.
  ASSERT_TRUE(install()) << game_error_text(install().error());
  for (const auto& file : files) expect_installed(file);
  EXPECT_EQ(inode_of(target(files[5])), kept_inode);
  // add_files leaves the executable mark false, so this bit comes from the file's place in the
  // runtime.
  EXPECT_TRUE(is_executable(target(files[0])));  // java/bin/java
  EXPECT_TRUE(symlinks_below(dir.path()).empty());

  // Skipped folder entries count as progress too: 40 files and 2 folders give 43 reports, from (0,
  // 42) to (42, 42).
  const std::uint64_t entries = files.size() + 2;
  ASSERT_EQ(reports.size(), entries + 1);
  for (std::uint64_t i = 0; i <= entries; ++i) EXPECT_EQ(reports[i], std::make_pair(i, entries));
  // The package stays until the receipt step cleans it; staging holds no file.
  EXPECT_TRUE(fs::exists(package));
  EXPECT_TRUE(entries_below(staging).empty());
}

TEST_F(PackageTest, FilesTheManifestMarksExecutableGetTheirExecuteBitsAlsoWhenInPlace) {
  add_file("libraries/tool/run.sh", "#!/bin/sh\n", true);
  add_file("libraries/tool/data.txt", "data");
  add_file("java/bin/keytool", "a program of the runtime");
  write_package();
  write_file(target(files[2]), contents[files[2].path]);  // right, but copied without its mode
  // The content already matches, so the bit checked below has to be set on a file that the install
  // keeps.
  fs::permissions(target(files[2]), fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(install());
  EXPECT_TRUE(is_executable(target(files[0])));
  EXPECT_FALSE(is_executable(target(files[1])));
  EXPECT_TRUE(is_executable(target(files[2])));
}

TEST_F(PackageTest, RefusesUnsafeUnexpectedAndDuplicateEntriesWritingNothingOutsideStaging) {
  struct Case {
    const char* name;
    std::function<void(ZipMaker&)> entry;
    std::string text;
    // Bytes replaced in the written archive: libzip will not write one name twice.
    std::pair<std::string, std::string> patch = {};
  };
  const auto file_entry = [](std::string name) { return [name](ZipMaker& zip) { zip.file(name, "payload"); }; };
  // A refused name is reported as the archive spells it. The backslash case resolves to the path
  // of files[1], already in the archive, so it is a duplicate although the text differs. Folder
  // entries follow the same rule as files: game/ is refused, while libraries/ in the good package
  // is skipped without an error.
  const std::vector<Case> cases = {
      {"climbs out with ..", file_entry("minecraft/../../outside.jar"),
       "Unsafe path in installation ZIP: minecraft/../../outside.jar"},
      {"absolute path", file_entry("/minecraft/file1.bin"), "Unsafe path in installation ZIP: /minecraft/file1.bin"},
      {"drive letter", file_entry("C:/minecraft/x.jar"), "Unsafe path in installation ZIP: C:/minecraft/x.jar"},
      {"link that climbs out", [](ZipMaker& zip) { zip.symlink("../../evil", "/etc/passwd"); },
       "Unsafe path in installation ZIP: ../../evil"},
      {"personal data", file_entry("game/options.txt"), "Unsafe path in installation ZIP: game/options.txt"},
      {"folder of personal data", [](ZipMaker& zip) { zip.folder("game"); }, "Unsafe path in installation ZIP: game/"},
      {"not in the manifest", file_entry("minecraft/unlisted.jar"),
       "Unexpected installation ZIP entry: minecraft/unlisted.jar"},
      {"second spelling of a file", file_entry("assets\\objects\\a1\\file1.bin"),
       "Duplicate installation ZIP entry: assets\\objects\\a1\\file1.bin"},
      {"same name twice",
       file_entry("java/bin/jav@"),
       "Duplicate installation ZIP entry: java/bin/java",
       {"java/bin/jav@", "java/bin/java"}},
  };
  add_files(6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    write_package(c.entry, 3);
    if (!c.patch.first.empty()) {
      // Both names have 13 characters, so the archive's offsets stay right, and a ZIP checksum
      // covers the content, not the name. The loop changes each place that holds the name: the
      // entry's own header and the central directory.
      std::string bytes = read_file(package);
      for (auto at = bytes.find(c.patch.first); at != std::string::npos; at = bytes.find(c.patch.first, at)) {
        bytes.replace(at, c.patch.first.size(), c.patch.second);
      }
      write_file(package, bytes);
    }

    const auto result = install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, GameErrorKind::PackageInvalid);
    EXPECT_EQ(result.error().detail, c.text);
    // Files ahead of the bad entry may already be extracted, but only the staging folder may hold
    // them.
    EXPECT_EQ(written_outside_staging(), std::set<std::string>{});
    EXPECT_TRUE(symlinks_below(dir.path()).empty());
  }
}

TEST_F(PackageTest, EntriesOfTheWrongSizeOrContentOrThatAreLinksAreNeverMoved) {
  add_files(10);
  // Three bad entries do not fail the package. They count as missing files, and up to 32 of those
  // are left for the caller to fetch.
  const std::vector<std::size_t> bad = {2, 5, 7};
  ZipMaker zip(package);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i].path;
    if (i == bad[0]) {
      zip.file(path, contents[path] + "!");  // one byte too long: not even extracted
    } else if (i == bad[1]) {
      zip.file(path, std::string(files[i].size, '#'));  // the right size, other bytes
    } else if (i == bad[2]) {
      // A link of the file's size: written as a file holding the link's text, then refused by its digest.
      zip.symlink(path, std::string(files[i].size - 10, '/') + "etc/passwd");
    } else {
      zip.file(path, contents[path]);
    }
  }
  zip.close();

  ASSERT_TRUE(install()) << game_error_text(install().error());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (std::ranges::find(bad, i) != bad.end()) {
      // symlink_status does not follow links, so even a dangling link at the target would count as
      // present and fail the test.
      EXPECT_FALSE(fs::exists(fs::symlink_status(target(files[i])))) << files[i].path;
    } else {
      expect_installed(files[i]);
    }
  }
  EXPECT_TRUE(symlinks_below(dir.path()).empty());
  EXPECT_TRUE(entries_below(staging).empty());  // no staged file and no ".extracting" leftover
}

TEST_F(PackageTest, MoreThan32MissingFilesRefuseThePackageAndMoveNothing) {
  add_files(40);
  // Only the first files go in, so 40 minus `present` are missing: 7 leaves 33, one above the
  // limit, and 8 leaves exactly 32.
  const auto package_of = [&](std::size_t present) {
    ZipMaker zip(package);
    for (std::size_t i = 0; i < present; ++i) zip.file(files[i].path, contents[files[i].path]);
    zip.close();
  };

  package_of(7);  // 33 missing
  const auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, GameErrorKind::PackageInvalid);
  EXPECT_EQ(refused.error().detail,
            "Installation ZIP is missing 33 valid files; refusing to replace it with hundreds of individual requests");
  EXPECT_EQ(written_outside_staging(), std::set<std::string>{});

  package_of(8);  // 32 missing: the caller fetches them afterwards
  ASSERT_TRUE(install());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(fs::exists(target(files[i])), i < 8) << files[i].path;
  }
}

TEST_F(PackageTest, ACancelledInstallResumesWithWhatItStaged) {
  add_files(30);
  write_package();
  on_report = [this](std::uint64_t done, std::uint64_t) {
    // The entry at index 10 is still staged after this report, so 11 files are expected in
    // staging, not 10.
    if (done == 10) stop = true;
  };
  const auto cancelled = install();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, GameErrorKind::Cancelled);
  EXPECT_EQ(written_outside_staging(), std::set<std::string>{});  // the game folder changes only in the last step

  // Entries 0..10 were staged before the flag was seen; the rest was not touched.
  std::map<std::string, ino_t> staged_inodes;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(fs::exists(staged(files[i])), i <= 10) << files[i].path;
    if (i <= 10) staged_inodes[files[i].path] = inode_of(staged(files[i]));
  }

  stop = false;
  // Left in place, the callback would set stop again at report 10 of the second call.
  on_report = {};
  ASSERT_TRUE(install());
  for (const auto& file : files) expect_installed(file);
  // The staged files were reused, not extracted again: the moves kept their inodes.
  for (const auto& [path, inode] : staged_inodes) EXPECT_EQ(inode_of(root / path), inode) << path;
}

TEST_F(PackageTest, AFailedMoveLeavesMovedFilesInPlaceForTheNextCall) {
  add_files(12);
  write_package();
  // The guard is asked before each move, in manifest order, with the final target, so the fifth
  // call is for files[4]. The counter then moves on, so it fails only once.
  int guarded = 0;
  const auto failing_guard = [&](const fs::path& path) -> std::expected<void, GameError> {
    if (++guarded == 5) return std::unexpected(GameError::text(GameErrorKind::UnsafePath, "no: " + path.string()));
    return {};
  };
  const auto failed = install(failing_guard);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().detail, "no: " + target(files[4]).string());
  std::map<std::string, ino_t> moved;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Nothing is rolled back: the four files moved before the failure stay, and the other eight
    // wait in staging. The next call keeps the four and moves the rest.
    EXPECT_EQ(fs::exists(target(files[i])), i < 4) << files[i].path;
    EXPECT_EQ(fs::exists(staged(files[i])), i >= 4) << files[i].path;
    if (i < 4) moved[files[i].path] = inode_of(target(files[i]));
  }

  ASSERT_TRUE(install());
  for (const auto& file : files) expect_installed(file);
  for (const auto& [path, inode] : moved) EXPECT_EQ(inode_of(root / path), inode) << path;
}

TEST_F(PackageTest, TheRepairsGuardStopsAMoveThroughALink) {
  add_files(6);
  write_package();
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(root);
  // With the whole minecraft folder linked away, files[2] would land in elsewhere/m2/file2.bin if
  // the guard did not stop it. The java and assets files before it do not pass through the link.
  fs::create_directory_symlink(elsewhere, root / "minecraft");

  const auto result = install([this](const fs::path& path) { return guard_game_path(root, path); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, GameErrorKind::UnsafePath);
  EXPECT_TRUE(
      result.error().detail.starts_with("Refusing to use a redirected game path: " + root.string() + "/minecraft/"))
      << result.error().detail;
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A file that is no archive is a bad package, while an absent file is an Io error with the
// system's code, so a caller can tell the two apart.
TEST_F(PackageTest, APackageThatIsNoZipOrIsMissingFails) {
  add_files(3);
  write_file(package, "this is not an archive");
  const auto invalid = install();
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind, GameErrorKind::PackageInvalid);
  EXPECT_EQ(invalid.error().detail, "Invalid installation ZIP: Not a zip archive");

  fs::remove(package);
  const auto missing = install();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, GameErrorKind::Io);
  EXPECT_EQ(missing.error().error, std::errc::no_such_file_or_directory);
}

TEST_F(PackageTest, AnEntryLongerThanItsManifestSizeStopsBeforeTheChunkThatWouldPassIt) {
  const std::string content = random_bytes(100'000, 1);
  {
    ZipMaker zip(package);
    zip.file("minecraft/big.bin", content);
    zip.close();
  }
  auto zip = ZipReader::open(package);
  ASSERT_TRUE(zip);
  std::vector<char> buffer(kZipBufferBytes);
  const fs::path out = dir / "big.bin.extracting";

  // The limit is 30,000 bytes short of the content. What is left on disk must be a true beginning
  // of the entry, no longer than the limit.
  const auto refused = extract_package_entry(*zip, 0, out, 70'000, buffer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, GameErrorKind::PackageInvalid);
  EXPECT_EQ(refused.error().detail, "ZIP entry exceeds manifest size: " + out.string());
  const std::string written = read_file(out);
  EXPECT_LE(written.size(), 70'000u);
  EXPECT_EQ(written, content.substr(0, written.size()));

  // Uses the same path and buffer again. The file must equal the content exactly, so the partial
  // file is overwritten, not appended to.
  ASSERT_TRUE(extract_package_entry(*zip, 0, out, content.size(), buffer));
  EXPECT_EQ(read_file(out), content);
}

class PackageDownloadTest : public PackageTest {
 protected:
  // curl honours proxy variables; the fake must be reached directly.
  ScopedEnv no_proxy{"NO_PROXY", "127.0.0.1,::1"};
  // curl looks up the lower-case name before the upper-case one, so a value inherited from the
  // environment could win if only the other were set.
  ScopedEnv no_proxy_lower{"no_proxy", "127.0.0.1,::1"};
  LoopbackHttpServer server;
  core::HttpClient client;
  std::string zip_bytes;
  fs::path real_package;

  void SetUp() override {
    // Seeds 0 to 2 give three different files, about 1.2 MB in all, enough for a cut or a cancel
    // to fall in the middle of a transfer.
    for (int i = 0; i < 3; ++i) add_file("libraries/big/part" + std::to_string(i) + ".jar", random_bytes(400'000, i));
    write_package();
    zip_bytes = read_file(package);
    // The archive now lives in zip_bytes, which the server hands out. With the root cleared, what
    // appears there later comes from the download and the install.
    fs::remove_all(root);
    // The real digest is known only once the archive is finished. The download request uses the
    // same digest for its check and its partial file.
    real_package = package_zip_path(root, core::sha256_hex(zip_bytes));
  }

  std::expected<void, GameError> download(const DownloadProgress& progress = {}) {
    const DownloadRequest request{server.url("/package.zip"), real_package, core::sha256_hex(zip_bytes),
                                  std::string(kPackageDownloadName), zip_bytes.size()};
    DownloadOptions options;
    options.client = &client;
    // Replaces the wait between attempts, so a retry starts at once.
    options.wait = [](std::chrono::milliseconds) {};
    return download_file(request, progress, {}, stop, options);
  }

  std::expected<void, GameError> install_downloaded() {
    return install_package_zip(root, real_package, package_staging_path(real_package), files, {}, {}, stop);
  }

  [[nodiscard]] std::vector<std::string> ranges_sent() const {
    std::vector<std::string> out;
    // One text for each request in order, with (none) for a request without a range, so the list
    // also shows how many attempts were made.
    for (const auto& r : server.requests()) out.push_back(r.header("range").value_or("(none)"));
    return out;
  }
};

TEST_F(PackageDownloadTest, APackageWhoseConnectionDropsResumesAndInstalls) {
  const std::size_t cut = zip_bytes.size() * 6 / 10;
  server.route("GET", "/package.zip", [&](const FakeRequest& request) {
    FakeResponse response = FakeResponse::text(200, zip_bytes);
    response.ranges = true;
    // Only a request without a Range header is cut, so the one that asks for the rest can finish.
    // A retry that started over would be cut at the same byte again.
    if (!request.header("range")) response.cut_after = cut;
    return response;
  });

  ASSERT_TRUE(download()) << game_error_text(download().error());
  EXPECT_EQ(ranges_sent(), (std::vector<std::string>{"(none)", "bytes=" + std::to_string(cut) + "-"}));
  // Allows one full copy and 1,024 bytes more. Sending the first 60 percent a second time would go
  // far past that.
  EXPECT_LE(server.bytes_served(), zip_bytes.size() + 1024);
  ASSERT_TRUE(install_downloaded());
  for (const auto& file : files) expect_installed(file);
}

TEST_F(PackageDownloadTest, ACancelledPackageDownloadResumesFromItsPartialFile) {
  FakeResponse response = FakeResponse::text(200, zip_bytes);
  response.ranges = true;
  server.route("GET", "/package.zip", response);

  const auto cancelled = download([this](std::uint64_t done, std::uint64_t total) {
    // Leaving out done == total keeps the flag from being set by a final report, when there is
    // nothing left to cancel.
    if (done >= total / 3 && done < total) stop = true;
  });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, GameErrorKind::Cancelled);
  const fs::path partial = partial_download_path(real_package, core::sha256_hex(zip_bytes));
  // This size is the exact offset that the next request must ask for, so it is read before the
  // download resumes.
  const auto kept = fs::file_size(partial);
  EXPECT_GT(kept, 0u);
  EXPECT_FALSE(fs::exists(real_package));

  stop = false;
  ASSERT_TRUE(download());
  EXPECT_EQ(ranges_sent().back(), "bytes=" + std::to_string(kept) + "-");
  ASSERT_TRUE(install_downloaded());
  for (const auto& file : files) expect_installed(file);
}

class ExtractZipTest : public testing::Test {
 protected:
  TempDir dir;
  const fs::path root = dir / "game";
  const fs::path archive = dir / "natives.zip";
  const fs::path destination = root / "natives/x64";
  std::vector<fs::path> guarded;

  std::expected<RefusedEntries, GameError> extract() {
    // This guard records each path and accepts it, so the refusals in these tests come from
    // extract_zip_to itself.
    return extract_zip_to(root, "natives/x64", archive, [this](const fs::path& path) -> std::expected<void, GameError> {
      guarded.push_back(path);
      return {};
    });
  }
};

TEST_F(ExtractZipTest, UnpacksPlainFilesAndSkipsNamesThatCouldEscape) {
  {
    ZipMaker zip(archive);
    zip.file("META-INF/MANIFEST.MF", "signed");
    zip.file("lib\\x.dll", "x");
    zip.folder("sub");
    zip.file("a..b/c.so", "dots inside a name");
    zip.file("../up.so", "climbs");
    zip.file("/abs.so", "absolute");
    zip.file("C:/drive.so", "drive");
    zip.file("native.so", "native");
    zip.symlink("link.so", "/etc/passwd");
    zip.close();
  }
  // The old text is longer than the new 6 bytes, so a file that was not truncated would keep its
  // tail and fail the content check below.
  write_file(destination / "native.so", "an older and longer native library");

  // Refused names do not fail the call; the other entries are still unpacked. a..b/c.so would stay
  // inside the folder, yet it is refused for the two dots within its name.
  const auto refused = extract();
  ASSERT_TRUE(refused) << game_error_text(refused.error());
  // Every name skipped for where it could reach is answered; signatures are not.
  EXPECT_EQ(*refused, (RefusedEntries{"a..b/c.so", "../up.so", "/abs.so", "C:/drive.so"}));
  EXPECT_EQ(entries_below(dir.path()),
            (std::set<std::string>{"natives.zip", "game/natives/x64/lib/x.dll", "game/natives/x64/native.so",
                                   "game/natives/x64/link.so"}));
  EXPECT_TRUE(fs::is_directory(destination / "sub"));
  EXPECT_EQ(read_file(destination / "native.so"), "native");
  // A link entry becomes a plain file holding the link's text.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination / "link.so")));
  EXPECT_EQ(read_file(destination / "link.so"), "/etc/passwd");
  // The first call is for the name extracted in the destination, which never appears on disk.
  // After it comes one call for each written file in archive order, and none for the refused
  // names, the signature or the folder sub.
  EXPECT_EQ(guarded, (std::vector<fs::path>{destination / "extracted", destination / "lib/x.dll",
                                            destination / "native.so", destination / "link.so"}));
}

TEST_F(ExtractZipTest, NeverWritesThroughALinkAtTheFilesName) {
  {
    ZipMaker zip(archive);
    zip.file("native.so", "native");
    zip.close();
  }
  write_file(dir / "precious.txt", "keep me");
  fs::create_directories(destination);
  // The link's target exists and can be written, so an ordinary open would succeed and overwrite
  // precious.txt.
  fs::create_symlink(dir / "precious.txt", destination / "native.so");

  const auto result = extract();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, GameErrorKind::Io);
  // This is ELOOP, which Linux gives when a file is opened without following links and its name is
  // a link.
  EXPECT_EQ(result.error().error, std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(read_file(dir / "precious.txt"), "keep me");
}

TEST_F(ExtractZipTest, FailsOnAnUnsafeFolderAndOnAnArchiveThatIsNoZip) {
  // The archive does not exist yet, and still the error is about the folder: the destination is
  // checked before the archive is opened.
  const auto unsafe = extract_zip_to(root, "../natives", archive, {});
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().kind, GameErrorKind::ManifestInvalid);

  const auto missing = extract();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, GameErrorKind::Io);

  write_file(archive, "not an archive");
  const auto invalid = extract();
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind, GameErrorKind::PackageInvalid);
  EXPECT_EQ(invalid.error().detail, "Invalid ZIP: Not a zip archive");
}

}  // namespace
}  // namespace tesk::game

namespace tesk::game {
namespace {

// The install extracts and verifies on several workers while its caller hands
// out the entries in archive order.
using PackageConcurrencyTest = PackageTest;

TEST_F(PackageConcurrencyTest, SeveralWorkersInstallEveryEntryAndAWorkersFailureEndsTheInstall) {
  add_files(150);
  write_package();
  // Two files whose staged place is taken by a folder: their moves into staging fail.
  for (const std::size_t blocked : {20U, 120U}) write_file(staged(files[blocked]) / "in-the-way", "x");
  const auto failed = install();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, GameErrorKind::Io);
  // The moves into the game folder start only after the staging has succeeded, so a worker's
  // failure leaves the game untouched.
  EXPECT_EQ(written_outside_staging(), std::set<std::string>{});

  for (const std::size_t blocked : {20U, 120U}) fs::remove_all(staged(files[blocked]));
  // The failed run has left its own reports here, which would spoil the count below.
  reports.clear();
  ASSERT_TRUE(install());
  for (const auto& file : files) expect_installed(file);
  ASSERT_EQ(reports.size(), files.size() + 1);
  // Whatever order the workers finish in, progress must count up one by one from (0, 150) to (150,
  // 150), with no gap or repeat.
  for (std::uint64_t i = 0; i <= files.size(); ++i)
    EXPECT_EQ(reports[i], std::make_pair(i, std::uint64_t{files.size()}));
}

}  // namespace
}  // namespace tesk::game
