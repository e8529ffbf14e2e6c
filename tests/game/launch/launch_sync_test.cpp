// The launch's choices that need no game: when the full package is taken, and
// how progress reaches the page.

#include "game/launch/launch_sync.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/core.h"
#include "game/files/download.h"
#include "game/install/receipt.h"
#include "game/launch/launch_reporter.h"
#include "launcher/assembly.h"
#include "support/recording_app.h"
#include "support/temp_dir.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Files get the paths f/0, f/1 and so on and no digest, since the rule under test looks at counts
// and not at contents.
Manifest manifest_of(std::size_t files, bool bootstrap) {
  Manifest manifest;
  for (std::size_t i = 0; i < files; ++i) manifest.files.push_back({"f/" + std::to_string(i), "u", "", 1, {}, false});
  if (bootstrap) manifest.bootstrap = Bootstrap{"pkg.zip", std::string(64, 'a'), 100};
  return manifest;
}

TEST(FullPackageRuleTest, MissingFilesInstalledManifestAndEarlierPackages) {
  test::TempDir root;
  struct Case {
    const char* label;
    std::size_t files;
    std::size_t missing;
    bool bootstrap;
    bool installed;
    bool expected;
  };
  // Without a receipt, 128 of 300 takes the package although it is under half, and so does 5 of
  // 10, but not 4 of 10. A receipt raises the bar: 128 of 300 then goes file by file, while a
  // folder with all files missing still takes the package. With nothing missing or no package on
  // offer the answer is no.
  const std::vector<Case> cases = {
      {"128 of 300 with a receipt", 300, 128, true, true, false},
      {"128 of 300 without one", 300, 128, true, false, true},
      {"half of 10", 10, 5, true, false, true},
      {"4 of 10", 10, 4, true, false, false},
      {"every file, receipt or not", 10, 10, true, true, true},
      {"nothing missing", 10, 0, true, false, false},
      {"no package in the manifest", 10, 10, false, false, false},
  };
  for (const auto& c : cases) {
    // Removes the receipt of the case before, which would otherwise count for this one.
    fs::remove_all(root.path() / ".launcher");
    if (c.installed) test::write_file(installed_manifest_path(root.path()), "{}");
    EXPECT_EQ(use_full_package(root.path(), manifest_of(c.files, c.bootstrap), c.missing), c.expected) << c.label;
  }

  // A package download begun earlier is finished even for one missing file.
  test::write_file(installed_manifest_path(root.path()), "{}");
  const auto manifest = manifest_of(300, true);
  const fs::path package = package_zip_path(root.path(), manifest.bootstrap->sha256);
  // The starting point for the two checks below: with a receipt and one missing file the package
  // is not worth taking.
  EXPECT_FALSE(use_full_package(root.path(), manifest, 1));
  test::write_file(partial_download_path(package, manifest.bootstrap->sha256), "part");
  EXPECT_TRUE(use_full_package(root.path(), manifest, 1));
  // Removes the partial file but keeps the receipt, so the finished archive alone has to bring
  // about the next answer.
  fs::remove_all(root.path() / ".launcher" / "bootstrap");
  test::write_file(package, "zip");
  EXPECT_TRUE(use_full_package(root.path(), manifest, 1));
}

TEST(LaunchReporterTest, OneRecordPer60MsExceptCompletedCounts) {
  test::TempDir dir;
  test::ScopedEnv data("TESK_DATA_ROOT", (dir.path() / "data").c_str());
  auto core = launcher::load_core();
  test::RecordingApp app;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  // The clock reads now by reference, so each addition below moves the reporter's time without any
  // waiting.
  LaunchReporter reporter(app, *core->launch, [&] { return now; });

  // Counted from this call, records go out at 0 ms, at 10 ms because the count is complete, at 70
  // ms and at 130 ms. The call at 69 ms is dropped: it is 59 ms after the completed record, which
  // therefore restarts the interval as well.
  reporter.check_progress(1, 10, "a/b.jar");  // the first goes out at once
  now += std::chrono::milliseconds(10);
  reporter.check_progress(2, 10, "a/c.jar");   // too soon
  reporter.check_progress(10, 10, "a/d.jar");  // complete: always
  now += std::chrono::milliseconds(59);
  reporter.download_progress("x.jar", 1, 4, 5, 10);  // the instant is shared by every kind
  now += std::chrono::milliseconds(1);
  reporter.download_progress("libs/y.jar", 2, 4, 1, 8);
  now += std::chrono::milliseconds(60);
  reporter.package_progress(LaunchReporter::PackageStage::Extract, 1, 3);

  std::vector<json> sent;
  for (const auto& [name, payload] : app.sink.events())
    if (name == "launch-event") sent.push_back(json::parse(payload));
  ASSERT_EQ(sent.size(), 4U) << json(sent).dump();
  // The page gets the last part of the path, b.jar for a/b.jar.
  EXPECT_EQ(sent[0]["file"], "b.jar");
  EXPECT_EQ(sent[1]["done"], 10);
  // The percentage comes from the bytes, 1 of 8, while done and total count the files, 2 of 4.
  EXPECT_EQ(sent[2], (json{{"type", "download"}, {"percent", 13}, {"file", "y.jar"}, {"done", 2}, {"total", 4}}));
  EXPECT_EQ(sent[3]["percent"], 33);

  EXPECT_EQ(progress_percent(1, 8), 13U);  // 12.5 rounds away from zero
  // A total of zero must give 0 and not divide by it; a count beyond its total, as below, stops at
  // 100.
  EXPECT_EQ(progress_percent(0, 0), 0U);
  EXPECT_EQ(progress_percent(9, 4), 100U);
}

}  // namespace
}  // namespace tesk::game
