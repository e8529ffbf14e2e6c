// The real launcher's window as the X server shows it from the moment it is
// mapped: every frame of a burst of grabs until the page is drawn, checked for
// what a user must never see at the start (a light frame, the wardrobe's panel
// over the brand block).

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/webdriver_session.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace tesk::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The stage's dark ground, which the window shows until the page draws.
constexpr std::uint32_t kGround = 0x0b110e;
constexpr auto kLimit = 90s;

struct Rgb {
  int r, g, b;
};
Rgb rgb_of(std::uint32_t pixel) {
  return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
          static_cast<int>(pixel & 0xff)};
}
int luma(std::uint32_t pixel) {
  const Rgb c = rgb_of(pixel);
  return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}
bool near_ground(std::uint32_t pixel) {
  const Rgb c = rgb_of(pixel), g = rgb_of(kGround);
  return std::max({std::abs(c.r - g.r), std::abs(c.g - g.g), std::abs(c.b - g.b)}) <= 6;
}

// The sidebar's top corner of the window, where the brand and account blocks
// sit; each grab keeps it whole when it differs from the one before.
constexpr int kCornerWidth = 440;
constexpr int kCornerHeight = 360;

struct Corner {
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
  [[nodiscard]] std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * kCornerWidth + x]; }
  bool operator==(const Corner&) const = default;
};

// What one grab of the whole window showed, on a grid of every fourth pixel.
struct Grab {
  double ground = 0;  // share near the dark ground
  double light = 0;   // share pale: the theme's grey, an empty white view
};

// Grabs the launcher's window, from its first map, as fast as the X server
// answers, keeping each frame that differs from the one before, until told
// to stop. The window is found by its map: the display (xvfb-run's) has no
// other top-level windows.
class FrameBurst {
 public:
  FrameBurst() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    thread_ = std::thread([this] { run(); });
  }
  ~FrameBurst() {
    stop();
    xcb_disconnect(connection_);
  }
  FrameBurst(const FrameBurst&) = delete;
  FrameBurst& operator=(const FrameBurst&) = delete;

  [[nodiscard]] bool connected() const { return xcb_connection_has_error(connection_) == 0; }
  [[nodiscard]] std::size_t grab_count() const { return count_.load(); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Call these after stop(): every grab in order, and the distinct corners shown.
  [[nodiscard]] const std::vector<Grab>& grabs() const { return grabs_; }
  [[nodiscard]] const std::vector<Corner>& corners() const { return corners_; }

 private:
  void run() {
    std::optional<xcb_window_t> window;
    while (!stopping_ && !window) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
          const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
          if (map->override_redirect == 0) window = map->window;
        }
        std::free(event);
      }
      if (!window) std::this_thread::sleep_for(1ms);
    }
    while (!stopping_)
      if (!grab(*window)) std::this_thread::sleep_for(1ms);  // not viewable yet
  }

  bool grab(xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (geometry == nullptr) return false;
    const int width = geometry->width, height = geometry->height;
    std::free(geometry);
    if (width < kCornerWidth || height < kCornerHeight) return false;
    auto* image =
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0U),
                            nullptr);
    if (image == nullptr) return false;
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
    const bool whole = xcb_get_image_data_length(image) / 4 >= width * height;
    if (whole) {
      const auto at = [&](int x, int y) { return data[static_cast<std::size_t>(y) * width + x] & 0xffffff; };
      std::size_t seen = 0, ground = 0, light = 0;
      for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4, ++seen) {
          ground += near_ground(at(x, y)) ? 1 : 0;
          light += luma(at(x, y)) >= 170 ? 1 : 0;
        }
      grabs_.push_back({static_cast<double>(ground) / seen, static_cast<double>(light) / seen});
      Corner corner;
      corner.pixels.reserve(static_cast<std::size_t>(kCornerWidth) * kCornerHeight);
      for (int y = 0; y < kCornerHeight; ++y)
        for (int x = 0; x < kCornerWidth; ++x) corner.pixels.push_back(at(x, y));
      if (corners_.empty() || !(corners_.back() == corner)) corners_.push_back(std::move(corner));
      ++count_;
    }
    std::free(image);
    return whole;
  }

  xcb_connection_t* connection_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> count_{0};
  std::vector<Grab> grabs_;
  std::vector<Corner> corners_;
};

struct Box {
  int left, top, right, bottom;
};

// Light pixels (text) inside `box` of a frame that the finished page has no
// light pixel near: the entrance moves the sidebar's parts up by 14 px as they
// fade in, so a part on its way shows at most that far below its place.
int stray_light(const Corner& frame, const Corner& finished, const Box& box) {
  constexpr int kLight = 150;
  int stray = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      if (luma(frame.at(x, y)) < kLight) continue;
      bool placed = false;
      for (int fy = std::max(box.top, y - 18); fy <= std::min(box.bottom - 1, y + 3) && !placed; ++fy)
        for (int fx = std::max(box.left, x - 3); fx <= std::min(box.right - 1, x + 3) && !placed; ++fx)
          placed = luma(finished.at(fx, fy)) >= kLight - 40;
      if (!placed) ++stray;
    }
  return stray;
}

TEST(StartFrames, TheWindowShowsTheDarkGroundFirstAndNeverTheWardrobePanelOverTheBrand) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_FAIL() << "no display: run under xvfb-run -a (scripts/test does)";
  TempDir root;
  FrameBurst burst;
  ASSERT_TRUE(burst.connected());
  WebDriverProcess driver(root.path());
  ASSERT_EQ(driver.failure(), "");
  auto started = WebDriverSession::start(driver, TESK_LAUNCHER_PATH, {"--automation"});
  ASSERT_TRUE(started.has_value()) << started.error() << "\n" << driver.log();
  auto& session = **started;

  // The page is finished once the scene has started and drawn (its ready mark).
  ASSERT_TRUE(wait_until(
      [&] {
        const auto ready = session.execute("return window.__ready === true;");
        return ready.has_value() && *ready == true;
      },
      kLimit))
      << driver.log();
  const auto boxes = session.execute(R"(
    const box = (element) => { const r = element.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
    const brand = document.querySelector('.side .brand');
    const side = document.querySelector('.side');
    return { ratio: devicePixelRatio, side: box(side), brand: box(brand), account: box(brand.nextElementSibling) };
  )");
  ASSERT_TRUE(boxes.has_value()) << boxes.error();
  // A few more grabs, so that the last one shows the finished page.
  const std::size_t grabbed = burst.grab_count();
  ASSERT_TRUE(wait_until([&] { return burst.grab_count() >= grabbed + 3; }, kLimit));
  burst.stop();

  const auto& grabs = burst.grabs();
  ASSERT_FALSE(grabs.empty());
  EXPECT_GT(grabs.front().ground, 0.98) << "the first frame shown is not the stage's dark ground";
  for (std::size_t i = 0; i < grabs.size(); ++i)
    EXPECT_LT(grabs[i].light, 0.5) << "grab " << i << " of " << grabs.size() << " is a light frame";

  // The brand and account blocks, in window pixels, within the sidebar.
  const double ratio = (*boxes)["ratio"].get<double>();
  const auto edge = [&](const json& value) { return static_cast<int>(value.get<double>() * ratio); };
  const json& side = (*boxes)["side"];
  const Box region{edge(side[0]), edge((*boxes)["brand"][1]), edge(side[2]), edge((*boxes)["account"][3])};
  ASSERT_TRUE(region.left >= 0 && region.top >= 0 && region.right <= kCornerWidth && region.bottom <= kCornerHeight)
      << boxes->dump();
  ASSERT_GT(region.right - region.left, 100) << boxes->dump();
  ASSERT_GT(region.bottom - region.top, 40) << boxes->dump();
  const auto& corners = burst.corners();
  for (std::size_t i = 0; i < corners.size(); ++i)
    EXPECT_LT(stray_light(corners[i], corners.back(), region), 40)
        << "frame " << i << " of " << corners.size() << " shows something over the brand and account blocks";
}

}  // namespace
}  // namespace tesk::test
