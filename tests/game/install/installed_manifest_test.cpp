/*
 * Exercises the receipt of installed files, kept as JSON under .launcher, and the two clean-ups
 * that run beside it. A receipt is written and read back, and plan_obsolete_files then compares it
 * with the files of a new manifest. The plan only returns paths: the caller deletes them and
 * writes the new receipt afterwards, so the old receipt must still be in place while planning.
 * Clearing the bootstrap package folder needs no receipt and goes by file names alone. Each test
 * works in a temporary folder of its own.
 */
#include "game/install/installed_manifest.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Both constants have the 64 hex digits of a SHA-256 digest. This one is not the digest of
// anything the tests write, so a result that depends on content would show up.
const std::string kSha = std::string(32, 'a') + std::string(32, 'b');
const std::string kHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

ManifestFile file_at(std::string path) { return {std::move(path), "https://files.example/f", kSha, 3, {}, false}; }

// Only the version and the files are filled in; the channel, platform and base URL stay absent.
Manifest receipt_of(std::vector<std::string> paths) {
  Manifest manifest;
  manifest.version = "1.0";
  for (auto& path : paths) manifest.files.push_back(file_at(std::move(path)));
  return manifest;
}

std::vector<ManifestFile> files_at(const std::vector<std::string>& paths) {
  std::vector<ManifestFile> out;
  for (const auto& path : paths) out.push_back(file_at(path));
  return out;
}

TEST(InstalledManifestTest, AMissingEmptyOrMalformedReceiptReadsAsNone) {
  TempDir dir;
  EXPECT_EQ(read_installed_manifest(dir.path()), std::nullopt);
  // The cases move inward: no text, no JSON, a top level that is not an object, files that is not
  // an array, an array item that is not an object, and a second document after a valid first one.
  for (const char* text : {"", "not json", "[true]", R"({"files":{}})", R"({"files":[1]})", "{} {}"}) {
    write_file(installed_manifest_path(dir.path()), text);
    EXPECT_EQ(read_installed_manifest(dir.path()), std::nullopt) << text;
  }
  write_file(installed_manifest_path(dir.path()), "{}");
  // An empty object is a valid receipt with every key absent, so it reads as a default manifest
  // and not as none.
  EXPECT_EQ(read_installed_manifest(dir.path()), Manifest{});
}

// The text is compared byte for byte, so key order, spacing and the choice between null and a
// left-out key are all fixed here. A change to any of them fails this test even if the receipt
// still reads back equal.
TEST(InstalledManifestTest, WritesCompactKeysInFieldOrderAndReadsBackEqual) {
  Manifest full;
  full.version = "1.8.9-r3";
  full.platform = "linux-x64";
  full.channel = "stable-runtime";
  full.baseUrl = "https://files.example/base/";
  full.bootstrap = Bootstrap{"package.zip", kSha, 123456789012};
  full.managedExternalDependencies = true;
  // The size is the largest 64-bit unsigned value, 2^64 - 1, which a signed integer or a double on
  // the way would not keep. The second path has a two-byte UTF-8 letter, written as it is, and
  // quotes, which have to be escaped.
  full.files = {{"natives/pack.zip", "pack.zip", kSha, 18446744073709551615ull, "natives/x64", true},
                {"minecraft/caf\xc3\xa9 \"q\".jar", "c.jar", kSha, 0, std::nullopt, false}};

  Manifest bare;  // no version, platform or bootstrap
  bare.channel = "beta-runtime";
  bare.files = {file_at("libraries/a.jar")};

  // Absent values are treated in two ways. A missing version, channel or base URL is written as
  // null, while a missing platform, bootstrap or extractTo leaves its key out. The executable key
  // appears only when it is true, and managedExternalDependencies is written in every case.
  const struct {
    const char* name;
    Manifest manifest;
    std::string text;
  } cases[] = {
      {"every key", full,
       R"({"version":"1.8.9-r3","platform":"linux-x64","channel":"stable-runtime",)"
       R"("baseUrl":"https://files.example/base/","bootstrap":{"url":"package.zip","sha256":")" +
           kSha +
           R"(","size":123456789012},"managedExternalDependencies":true,"files":[)"
           R"({"path":"natives/pack.zip","url":"pack.zip","sha256":")" +
           kSha +
           R"(","size":18446744073709551615,"extractTo":"natives/x64","executable":true},)"
           "{\"path\":\"minecraft/caf\xc3\xa9 \\\"q\\\".jar\",\"url\":\"c.jar\",\"sha256\":\"" +
           kSha + R"(","size":0}]})"},
      {"absent keys", bare,
       R"({"version":null,"channel":"beta-runtime","baseUrl":null,"managedExternalDependencies":false,)"
       R"("files":[{"path":"libraries/a.jar","url":"https://files.example/f","sha256":")" +
           kSha + R"(","size":3}]})"},
      {"nothing at all", Manifest{},
       R"({"version":null,"channel":null,"baseUrl":null,"managedExternalDependencies":false,"files":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path root = dir / "game";  // its .launcher folder is created
    ASSERT_TRUE(write_installed_manifest(root, c.manifest));
    EXPECT_EQ(read_file(root / ".launcher/installed-manifest.json"), c.text);
    EXPECT_EQ(read_installed_manifest(root), c.manifest);
    EXPECT_EQ(test::leftover_temporaries(root), std::vector<std::string>{});
  }
}

TEST(InstalledManifestTest, AReceiptThatCannotBeWrittenIsAnIoFailure) {
  TempDir dir;
  // A regular file named .launcher keeps the folder from being created, so the write fails
  // whatever rights the test runs with.
  write_file(dir / "game/.launcher", "a file where the folder belongs");
  const auto result = write_installed_manifest(dir / "game", receipt_of({"libraries/a.jar"}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, GameErrorKind::Io);
  EXPECT_TRUE(result.error().error);
}

class ObsoleteFilesTest : public testing::Test {
 protected:
  TempDir dir;
  // The root lies one level below the temporary folder, so a path such as "../outside.jar" still
  // ends up inside it and can be checked.
  const fs::path root = dir / "game";

  void install_receipt(std::vector<std::string> paths) {
    // A failed ASSERT in a helper marks the test as failed but returns from this helper only.
    ASSERT_TRUE(write_installed_manifest(root, receipt_of(paths)));
  }
  // The content does not match the digest in the receipt, and such files are still planned:
  // planning goes by path and file type, not by digest.
  void put(const std::string& path) { write_file(root / path, "old"); }
};

// Having no receipt is the normal state before a first install, so it gives an empty plan and not
// an error.
TEST_F(ObsoleteFilesTest, NoReceiptPlansNothing) {
  const auto planned = plan_obsolete_files(dir / "never-made", files_at({"libraries/a.jar"}));
  ASSERT_TRUE(planned);
  EXPECT_TRUE(planned->empty());
}

// Thirteen receipt entries come down to three planned paths, in the order of the receipt and with
// the repeated one listed once.
TEST_F(ObsoleteFilesTest, ListsOnlyOldFilesThatAreStillThereAndNoLongerNamed) {
  install_receipt({
      "libraries/kept.jar",           // named again
      "minecraft/Case.JAR",           // named again in other letter case
      "minecraft\\sep.jar",           // named again with the other separator
      "libraries/gone/obsolete.jar",  // obsolete
      "libraries/missing.jar",        // not on the disk any more
      "libraries/now-a-folder",       // a folder now
      "libraries/link.jar",           // a link now
      "natives/x64/old.dll",          // inside the new extractTo folder
      "natives/x64-old/other.dll",    // beside it, so obsolete
      "../outside.jar",               // no longer a valid path: never touched
      "game/options.txt",             // personal data: never touched
      "libraries/gone/obsolete.jar",  // listed once
      "assets/zz/last.bin",           // obsolete
  });
  for (const char* path :
       {"libraries/kept.jar", "minecraft/Case.JAR", "minecraft/sep.jar", "libraries/gone/obsolete.jar",
        "natives/x64/old.dll", "natives/x64-old/other.dll", "assets/zz/last.bin"}) {
    put(path);
  }
  fs::create_directories(root / "libraries/now-a-folder");
  // This file and options.txt really exist, so it is the path rules that keep them out of the
  // plan, not their absence from the disk.
  write_file(dir / "outside.jar", "not ours");
  write_file(root / "game/options.txt", "the player's");
  // The link leads to a regular file. A check that followed it would take link.jar for an ordinary
  // old file and plan it.
  fs::create_symlink(root / "libraries/kept.jar", root / "libraries/link.jar");

  std::vector<ManifestFile> current = files_at({"libraries/kept.jar", "minecraft/case.jar", "minecraft/sep.jar"});
  current.push_back(file_at("natives/pack.zip"));
  // The extract folder protects what lies inside it by whole folder names. "natives/x64-old"
  // merely starts with the same letters, so other.dll there is still obsolete.
  current.back().extractTo = "natives/x64";
  current.push_back(file_at("natives/blank.zip"));
  // If a blank value were taken as the root folder, every old file would count as inside it and
  // the plan would come out empty.
  current.back().extractTo = " \t";  // blank: no folder

  const auto planned = plan_obsolete_files(root, current);
  ASSERT_TRUE(planned) << game_error_text(planned.error());
  EXPECT_EQ(*planned, (std::vector<fs::path>{root / "libraries/gone/obsolete.jar", root / "natives/x64-old/other.dll",
                                             root / "assets/zz/last.bin"}));
  // Planning deletes nothing.
  EXPECT_TRUE(fs::exists(root / "libraries/gone/obsolete.jar"));
}

// A link as the last part of a path is just skipped, as above, but a linked folder on the way is
// an error. The whole plan fails, although plain.jar comes first in the receipt and would be fine
// to remove.
TEST_F(ObsoleteFilesTest, AnOldFileBehindALinkedFolderStopsThePlan) {
  install_receipt({"libraries/plain.jar", "minecraft/sub/old.jar"});
  put("libraries/plain.jar");
  write_file(dir / "elsewhere/old.jar", "not ours");
  fs::create_directories(root / "minecraft");
  fs::create_directory_symlink(dir / "elsewhere", root / "minecraft/sub");

  const auto planned = plan_obsolete_files(root, files_at({"libraries/new.jar"}));
  ASSERT_FALSE(planned);
  EXPECT_EQ(planned.error().kind, GameErrorKind::UnsafePath);
  EXPECT_EQ(planned.error().detail, "Refusing to clean an obsolete file through a redirected path: " +
                                        (root / "minecraft/sub/old.jar").string());
}

TEST_F(ObsoleteFilesTest, ANewFileWithABadPathFailsThePlan) {
  install_receipt({"libraries/a.jar"});
  // A bad path in the old receipt is passed over, but in the new manifest it is an error. The
  // extractTo folder is held to the rules as well: here it points into the player's saves.
  for (const auto& bad : {file_at("../escape.jar"), [] {
                            auto file = file_at("natives/pack.zip");
                            file.extractTo = "game/saves";
                            return file;
                          }()}) {
    const auto planned = plan_obsolete_files(root, {bad});
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error().kind, GameErrorKind::ManifestInvalid);
  }
}

TEST_F(ObsoleteFilesTest, RemovingThePlannedFilesLeavesEverythingElse) {
  install_receipt({"libraries/a.jar", "libraries/b.jar", "minecraft/c.jar"});
  for (const char* path : {"libraries/a.jar", "libraries/b.jar", "minecraft/c.jar"}) put(path);
  write_file(root / "game/saves/world.dat", "the player's");

  const auto planned = plan_obsolete_files(root, files_at({"libraries/b.jar"}));
  ASSERT_TRUE(planned);
  for (const auto& path : *planned) ASSERT_TRUE(fs::remove(path));
  // The receipt is replaced only after the deletions. Written first, it would match the new files,
  // and a.jar and c.jar would never be planned.
  ASSERT_TRUE(write_installed_manifest(root, receipt_of({"libraries/b.jar"})));

  EXPECT_FALSE(fs::exists(root / "libraries/a.jar"));
  EXPECT_FALSE(fs::exists(root / "minecraft/c.jar"));
  EXPECT_TRUE(fs::exists(root / "libraries/b.jar"));
  EXPECT_TRUE(fs::exists(root / "game/saves/world.dat"));
  // The next plan starts from the new receipt: nothing left to remove.
  EXPECT_TRUE(plan_obsolete_files(root, files_at({"libraries/b.jar"}))->empty());
}

// Lists one level only and throws if the folder is missing. The set makes the comparison
// independent of directory order.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
  return out;
}

TEST(PackageFolderTest, RemovesPackagesTheirStagingAndPartialDownloadsOnly) {
  TempDir dir;
  const fs::path folder = dir / "game/.launcher/bootstrap";
  std::string upper = kHex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each name misses a removable one by a little: a digest in capitals, 63 digits instead of 64,
  // or something added to the ending. All of them must survive.
  const std::set<std::string> kept = {upper + ".zip",
                                      kHex.substr(1) + ".zip",
                                      kHex + ".zipx",
                                      kHex + ".zip." + kHex.substr(1) + ".download",
                                      kHex + ".zip." + kHex + ".downloads",
                                      kHex + ".zip.unpacked.old",
                                      "notes.txt"};
  write_file(folder / (kHex + ".zip"), "package");
  write_file(folder / (kHex + ".zip." + kHex + ".download"), "partial");
  // The staging entry is a folder with nested content, so removing it has to be recursive.
  write_file(folder / (kHex + ".zip.unpacked/minecraft/deep/file.jar"), "staged");
  for (const auto& name : kept) write_file(folder / name, "stays");

  clean_package_folder(dir / "game");
  EXPECT_EQ(names_in(folder), kept);
}

TEST(PackageFolderTest, APackageFolderThatIsALinkOrMissingIsLeftAlone) {
  TempDir dir;
  clean_package_folder(dir / "game");  // nothing there: nothing happens

  write_file(dir / "elsewhere" / (kHex + ".zip"), "not ours");
  fs::create_directories(dir / "game/.launcher");
  // The linked folder holds a file whose name would be removed in a real package folder, so its
  // survival shows that the link was not followed.
  fs::create_directory_symlink(dir / "elsewhere", dir / "game/.launcher/bootstrap");
  clean_package_folder(dir / "game");
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / (kHex + ".zip")));
}

}  // namespace
}  // namespace tesk::game
