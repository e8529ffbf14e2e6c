/*
 * Checks how cape pictures are read from the client jar and from cached files, using real files in
 * a temporary folder. The jar reader takes paths without the "assets/minecraft/" prefix and
 * reports failures as "cape.unavailable" errors, whereas a cached file that fails its checks
 * simply gives no value. Cache file names are built only from versions and ids that pass a format
 * check, so none of them can lead out of the folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "capes/pictures.h"
#include "core/digest.h"
#include "support/temp_dir.h"
#include "support/zip_maker.h"

namespace tesk::capes {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kPath = "tesk/cosmetics/cape/flag/japan.png";

TEST(JarPicture, EntryLimitsAndFailures) {
  test::TempDir dir;
  const fs::path jar = dir / "client.jar";
  {
    test::ZipMaker zip(jar);
    zip.file("assets/minecraft/tesk/cosmetics/cape/flag/japan.png", "\x89PNG japan");
    // The limit itself is allowed: this entry is read in full, and the next one, a single byte
    // longer, is refused.
    zip.file("assets/minecraft/tesk/cosmetics/cape/limit.png", std::string(kServicePictureLimit, 'x'));
    zip.file("assets/minecraft/tesk/cosmetics/cape/over.png", std::string(kServicePictureLimit + 1, 'x'));
    // The archive must be finished before it is read, since a zip's directory of entries stands at
    // its end.
    zip.close();
  }
  EXPECT_EQ(read_jar_picture(jar, kPath), std::string("\x89PNG japan"));
  EXPECT_EQ(read_jar_picture(jar, "tesk/cosmetics/cape/limit.png")->size(), kServicePictureLimit);
  EXPECT_EQ(read_jar_picture(jar, "tesk/cosmetics/cape/over.png").error(),
            core::error_text("cape.unavailable", "picture over its limit"));
  EXPECT_EQ(read_jar_picture(jar, "tesk/cosmetics/cape/missing.png").error().code, "cape.unavailable");

  const auto missing = read_jar_picture(dir / "none.jar", kPath);
  EXPECT_EQ(missing.error(),
            core::error_io("cape.unavailable", std::make_error_code(std::errc::no_such_file_or_directory)));
  test::write_file(dir / "broken.jar", "not a zip at all");
  const auto broken = read_jar_picture(dir / "broken.jar", kPath);
  EXPECT_EQ(broken.error().code, "cape.unavailable");
  // Only the presence of a detail is checked, as its wording is not fixed here.
  EXPECT_TRUE(broken.error().detail.has_value());
}

TEST(CachedPicture, SizeAndDigestDecide) {
  test::TempDir dir;
  const std::string bytes(1000, 'p');
  test::write_file(dir / "a.png", bytes);
  // The file has 1000 bytes, so a limit of 1000 passes and 999 does not. The digest is optional,
  // but one that is given has to match.
  EXPECT_EQ(read_cached_picture(dir / "a.png", core::sha256_hex(bytes), 1000), bytes);
  EXPECT_EQ(read_cached_picture(dir / "a.png", std::nullopt, 999), std::nullopt);
  EXPECT_EQ(read_cached_picture(dir / "a.png", std::string(64, '0'), 1000), std::nullopt);
  EXPECT_EQ(read_cached_picture(dir / "gone.png", std::nullopt, 1000), std::nullopt);
}

TEST(CachedPicture, OnlyWellFormedVersionsNameFiles) {
  test::ScopedEnv data("TESK_DATA_ROOT", "/tmp/tesk-cape-names");
  EXPECT_TRUE(service_picture_path(std::string(64, 'a')));
  // A version is exactly 64 lower-case hex digits. The path-like one has 7 + 57 = 64 characters,
  // so its characters must reject it and not its length.
  for (const std::string& version :
       {std::string(64, 'A'), std::string(63, 'a'), std::string("../../x") + std::string(57, 'a'), std::string(),
        std::string(65, 'a')}) {
    EXPECT_FALSE(service_picture_path(version)) << version;
  }
  // Official ids may be hex of either case and need not be 64 long, and the case is kept in the
  // file name.
  EXPECT_EQ(official_picture_path("ABCdef01")->filename(), "official-ABCdef01.png");
  EXPECT_FALSE(official_picture_path(""));
  EXPECT_FALSE(official_picture_path("abg"));
  EXPECT_FALSE(official_picture_path("../a"));
}

}  // namespace
}  // namespace tesk::capes
