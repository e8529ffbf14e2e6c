/*
 * Checks how a saved window placement is judged against the connected monitors, how it is written
 * to and read from JSON, and how the store keeps it between runs. The planning tests are a
 * parameter table that yields one of three results: apply the placement, fit the design size to a
 * small screen, or keep the declared size. The store tests feed window states in, save, and read
 * the result back from a temporary folder. Positions are physical pixels, while stored sizes are
 * logical, that is divided by the monitor's scale.
 */
#include "core/window_placement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "support/temp_dir.h"

namespace tesk::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A monitor whose work area is its bounds less a panel of panel_height at the bottom.
MonitorInfo monitor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, double scale = 1,
                    std::int32_t panel_height = 0) {
  // Bounds come first, then the work area, then the scale. With a height of 1080 and a panel of 40
  // the work area is 1040 high.
  return MonitorInfo{{x, y, width, height}, {x, y, width, height - panel_height}, scale};
}

struct PlanCase {
  const char* name;
  std::optional<Placement> candidate;
  std::vector<MonitorInfo> monitors;
  // Index into monitors of the one to fit on when the candidate is unusable or absent; empty when
  // unknown, which leads to KeepDeclaredSize.
  std::optional<std::size_t> current;
  PlacementPlan expected;
};

class ChoosePlacementTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ChoosePlacementTest, Plan) {
  const auto& c = GetParam();
  const auto plan = choose_placement(c.candidate, c.monitors, c.current);
  // Has to stop the test when the kinds differ, because std::get below throws on the wrong
  // alternative.
  ASSERT_EQ(plan.index(), c.expected.index()) << c.name;
  if (const auto* fit = std::get_if<FitDesignSize>(&plan)) {
    const auto& want = std::get<FitDesignSize>(c.expected);
    // Fitted sizes can be repeating fractions, and the table writes 1133.33 for 1133.333..., hence
    // the tolerance. The minimum sizes are whole numbers in the table and are compared without it.
    EXPECT_NEAR(fit->width, want.width, 0.05) << c.name;
    EXPECT_NEAR(fit->height, want.height, 0.05) << c.name;
    EXPECT_DOUBLE_EQ(fit->min_width, want.min_width) << c.name;
    EXPECT_DOUBLE_EQ(fit->min_height, want.min_height) << c.name;
  } else {
    EXPECT_EQ(plan, c.expected) << c.name;
  }
}

// Work area 1920 x 1040, which is where the 1040 in the edge cases below comes from.
const std::vector<MonitorInfo> kOneFullHd = {monitor(0, 0, 1920, 1080, 1, 40)};
// A second monitor to the right of the first.
const std::vector<MonitorInfo> kSideBySide = {monitor(0, 0, 1920, 1080, 1, 40), monitor(1920, 0, 2560, 1440)};
// A 4K monitor at scale 2 left of a full-HD one at scale 1.
const std::vector<MonitorInfo> kMixedScale = {monitor(-3840, 0, 3840, 2160, 2), monitor(0, 0, 1920, 1080)};

// The margin is 120 logical pixels. At x = -1380 a width of 1500 leaves exactly 120 on the monitor
// and passes; at -1381 it leaves 119 and fails. At scale 2 the same window is 3000 physical pixels
// wide and needs 240, so x = -250 passes. The last field of ApplyPlacement is the index of the
// chosen monitor. Fitted sizes keep the 5:3 shape of 1500 x 900: a height of 680 gives a width of
// 1133.33, and a width of 800 gives a height of 480, with the minimum of 1000 x 600 lowered where
// the result is smaller.
INSTANTIATE_TEST_SUITE_P(
    Monitors, ChoosePlacementTest,
    ::testing::Values(
        PlanCase{"inside one monitor", Placement{120, 80, 1500, 900, false}, kOneFullHd, 0,
                 ApplyPlacement{120, 80, 1500, 900, false, 0}},
        PlanCase{"maximized keeps its bounds", Placement{10, 10, 1200, 700, true}, kOneFullHd, 0,
                 ApplyPlacement{10, 10, 1200, 700, true, 0}},
        // The top edge lies on the left monitor, most of the width on the right
        // one: the left one is tested first and has 120 px of overlap.
        PlanCase{"straddling two, left still has the margin", Placement{1800, 100, 1500, 900, false}, kSideBySide, 0,
                 ApplyPlacement{1800, 100, 1500, 900, false, 0}},
        PlanCase{"straddling two, only the right has the margin", Placement{1850, 100, 1500, 900, false}, kSideBySide,
                 0, ApplyPlacement{1850, 100, 1500, 900, false, 1}},
        // Saved on a monitor that was unplugged since: fitted on the current one,
        // which here is big enough, so nothing changes.
        PlanCase{"off every monitor", Placement{5000, 100, 1500, 900, false}, kOneFullHd, 0, KeepDeclaredSize{}},
        PlanCase{"above the work area", Placement{100, -10, 1500, 900, false}, kOneFullHd, 0, KeepDeclaredSize{}},
        // 100 px of room above the work area's bottom is less than the margin.
        PlanCase{"top edge too low", Placement{100, 1040 - 100, 1500, 900, false}, kOneFullHd, 0, KeepDeclaredSize{}},
        PlanCase{"top edge just high enough", Placement{100, 1040 - 121, 1500, 900, false}, kOneFullHd, 0,
                 ApplyPlacement{100, 1040 - 121, 1500, 900, false, 0}},
        PlanCase{"too little width on the monitor", Placement{-1381, 100, 1500, 900, false}, kOneFullHd, 0,
                 KeepDeclaredSize{}},
        PlanCase{"exactly the margin of width", Placement{-1380, 100, 1500, 900, false}, kOneFullHd, 0,
                 ApplyPlacement{-1380, 100, 1500, 900, false, 0}},
        PlanCase{"bigger than the work area is clamped", Placement{0, 0, 2560, 1440, false}, kOneFullHd, 0,
                 ApplyPlacement{0, 0, 1920, 1040, false, 0}},
        // Scale 2: margin and width count in physical pixels (240 px, 3000 px).
        PlanCase{"scale 2, margin in physical pixels", Placement{-250, 100, 1500, 900, false}, kMixedScale, 1,
                 ApplyPlacement{-250, 100, 1500, 900, false, 0}},
        PlanCase{"scale 2, logical size clamped to the logical work area", Placement{-3840, 0, 2500, 1500, false},
                 kMixedScale, 1, ApplyPlacement{-3840, 0, 1920, 1080, false, 0}},
        PlanCase{"scale 1 right of the scale 2 monitor", Placement{100, 2000, 1500, 900, false}, kMixedScale, 1,
                 KeepDeclaredSize{}},
        // A work area smaller than the minimum size: the minimum gives way.
        PlanCase{"work area below the minimum size", Placement{0, 0, 1500, 900, false},
                 std::vector<MonitorInfo>{monitor(0, 0, 800, 600, 1, 40)}, 0, ApplyPlacement{0, 0, 800, 560, false, 0}},
        PlanCase{"small size raised to the minimum", Placement{0, 0, 400, 300, false}, kOneFullHd, 0,
                 ApplyPlacement{0, 0, 1000, 600, false, 0}},
        PlanCase{"no candidate on a big screen", std::nullopt, kOneFullHd, 0, KeepDeclaredSize{}},
        PlanCase{"no candidate on 1280x720 with a panel", std::nullopt,
                 std::vector<MonitorInfo>{monitor(0, 0, 1280, 720, 1, 40)}, 0, FitDesignSize{1133.33, 680, 1000, 600}},
        PlanCase{"no candidate on a tiny screen", std::nullopt, std::vector<MonitorInfo>{monitor(0, 0, 800, 600)}, 0,
                 FitDesignSize{800, 480, 800, 480}},
        // 4K at scale 1.5 is 2560 logical wide: nothing changes.
        PlanCase{"no candidate at scale 1.5", std::nullopt,
                 std::vector<MonitorInfo>{monitor(0, 0, 3840, 2160, 1.5, 40)}, 0, KeepDeclaredSize{}},
        // Unplugged and the current monitor small: fitted, and the plan names no placement.
        PlanCase{"off every monitor, small current one", Placement{5000, 100, 1500, 900, false},
                 std::vector<MonitorInfo>{monitor(0, 0, 1280, 720, 1, 40)}, 0, FitDesignSize{1133.33, 680, 1000, 600}},
        PlanCase{"current monitor unknown", std::nullopt, std::vector<MonitorInfo>{monitor(0, 0, 800, 600)},
                 std::nullopt, KeepDeclaredSize{}},
        PlanCase{"not finite", Placement{0, 0, std::numeric_limits<double>::infinity(), 900, false}, kOneFullHd, 0,
                 KeepDeclaredSize{}},
        // Sizes near the integer limit saturate instead of wrapping round.
        PlanCase{"huge width saturates", Placement{-100, 100, 1e12, 900, false}, kOneFullHd, 0,
                 ApplyPlacement{-100, 100, 1920, 900, false, 0}},
        PlanCase{"no monitors", Placement{0, 0, 1500, 900, false}, std::vector<MonitorInfo>{}, std::nullopt,
                 KeepDeclaredSize{}}),
    [](const ::testing::TestParamInfo<PlanCase>& param_info) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // unique, so two rows must not differ in punctuation alone.
      std::string name = param_info.param.name;
      for (auto& ch : name) {
        // The cast matters because std::isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(PlacementJsonTest, WritesCompactWithDecimalSizes) {
  // The comparison is on the exact text, so key order, missing spaces and the ".0" on whole sizes
  // are all part of the format. Positions stay integers.
  EXPECT_EQ(placement_to_json({120, 80, 1500, 900, false}),
            R"({"x":120,"y":80,"width":1500.0,"height":900.0,"maximized":false})");
  EXPECT_EQ(placement_to_json({-1920, 0, 1133.3333333333333, 680.5, true}),
            R"({"x":-1920,"y":0,"width":1133.3333333333333,"height":680.5,"maximized":true})");
}

TEST(PlacementJsonTest, ReadsObjectsAndArraysOfFive) {
  const Placement expected{120, 80, 1500, 900, true};
  struct Case {
    const char* text;
    std::optional<Placement> expected;
  };
  // Objects may have their keys in any order and carry extra ones, but arrays need exactly five
  // items. Positions must be integers that fit 32 bits: 2147483648 is one too many and 120.5 is
  // refused. Sizes may be written as integers, but not as strings, and the maximized flag must be
  // a real boolean. Broken or empty text gives no placement.
  const Case cases[] = {
      {R"({"x":120,"y":80,"width":1500.0,"height":900.0,"maximized":true})", expected},
      {R"({"maximized":true,"height":900,"width":1500,"y":80,"x":120,"extra":[1]})", expected},
      {R"([120,80,1500.0,900.0,true])", expected},
      {R"([120,80,1500.0,900.0])", std::nullopt},
      {R"([120,80,1500.0,900.0,true,1])", std::nullopt},
      {R"({"x":120,"y":80,"width":1500.0,"height":900.0})", std::nullopt},
      {R"({"x":120.5,"y":80,"width":1500.0,"height":900.0,"maximized":true})", std::nullopt},
      {R"({"x":2147483648,"y":80,"width":1500.0,"height":900.0,"maximized":true})", std::nullopt},
      {R"({"x":120,"y":80,"width":"1500","height":900.0,"maximized":true})", std::nullopt},
      {R"({"x":120,"y":80,"width":1500.0,"height":900.0,"maximized":1})", std::nullopt},
      {R"({"x":120,"y":80,"width":1500.0,)", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(placement_from_json(c.text), c.expected) << c.text;
}

TEST(PlacementStoreTest, SaveAndReadBackAcrossARestart) {
  TempDir dir;
  const auto file = dir / "config/LauncherWindow.json";
  {
    PlacementStore store(file);
    EXPECT_EQ(store.candidate(), std::nullopt);
    ASSERT_TRUE(store.save().has_value());  // nothing remembered: nothing written
    EXPECT_FALSE(fs::exists(file));
    // Client size is divided by the scale, 2400 / 2 = 1200 and 1400 / 2 = 700, while x and y are
    // kept as they are.
    store.record({.x = 300, .y = 200, .client_width = 2400, .client_height = 1400, .scale = 2});
    // A maximized state only sets the flag. Its own position and size are not taken, so the bounds
    // to restore to survive.
    store.record({.maximized = true});
    ASSERT_TRUE(store.save().has_value());
  }
  EXPECT_EQ(test::read_file(file), R"({"x":300,"y":200,"width":1200.0,"height":700.0,"maximized":true})");
  // A second store on the same path stands for the next run: it has recorded nothing, so its
  // candidate can only come from the file.
  PlacementStore restarted(file);
  EXPECT_EQ(restarted.candidate(), (Placement{300, 200, 1200, 700, true}));
  // A move recorded in this run wins over the file.
  restarted.record({.x = 5, .y = 6, .client_width = 1100, .client_height = 650});
  EXPECT_EQ(restarted.candidate(), (Placement{5, 6, 1100, 650, false}));
}

TEST(PlacementStoreTest, MinimizedAndUnknownStatesChangeNothing) {
  TempDir dir;
  PlacementStore store(dir / "LauncherWindow.json");
  store.record({.maximized = true});  // nothing to mark yet
  EXPECT_EQ(store.current(), std::nullopt);
  store.record({.x = 1, .y = 2, .client_width = 1000, .client_height = 600});
  // Windows parks minimized windows at -32000, so storing these bounds would lose the real
  // position.
  store.record({.minimized = true, .x = -32000, .y = -32000, .client_width = 10, .client_height = 10});
  // A scale of 0 cannot be used to work out a logical size, so the whole state is dropped,
  // position included.
  store.record({.x = 9, .y = 9, .client_width = 10, .client_height = 10, .scale = 0});
  EXPECT_EQ(store.current(), (Placement{1, 2, 1000, 600, false}));
}

TEST(PlacementStoreTest, DamagedFileGivesNoCandidateAndAFailedSaveKeepsTheOldFile) {
  TempDir dir;
  const auto file = dir / "LauncherWindow.json";
  // The text breaks off in the middle of an object, as after an interrupted write.
  test::write_file(file, R"({"x":1,"y":2,"width":)");
  PlacementStore store(file);
  EXPECT_EQ(store.candidate(), std::nullopt);

  // Gives the store something to write. With nothing remembered, save reports success without
  // touching the disk and the failure below would not occur.
  store.remember({1, 2, 1000, 600, false});
  fs::remove(file);
  // The folder is not empty, so it cannot simply be replaced by a file.
  fs::create_directories(file / "inside");  // a folder where the file should go
  EXPECT_FALSE(store.save().has_value());
  // The failed save must leave what stood at the path untouched.
  EXPECT_TRUE(fs::is_directory(file / "inside"));
}

TEST(PlacementStoreTest, PathIsInTheConfigFolder) {
  TempDir dir;
  // Has to be set before placement_path is called, as the path is built from this root.
  test::ScopedEnv root("TESK_DATA_ROOT", dir.path().c_str());
  EXPECT_EQ(placement_path().filename(), "LauncherWindow.json");
  // Going up two levels must reach the root, so the file lies exactly one folder below it. The
  // name of that folder is not checked.
  EXPECT_EQ(placement_path().parent_path().parent_path(), dir.path());
}

}  // namespace
}  // namespace tesk::core
