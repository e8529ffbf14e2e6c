// The built launcher itself under WebKitWebDriver: what a user starts, with its
// own page and commands, rather than a host assembled for the tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/skin_png.h"
#include "build_settings.h"
#include "shell/webdriver_session.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace tesk::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kLoadLimit = 30s;
// A part of the page walk may take minutes on a busy machine; past this it has hung.
constexpr auto kWalkLimit = 280s;

// Starts the built launcher under the driver. The driver gives it
// TESK_DATA_ROOT and HOME under a temporary folder, so it neither reads the
// user's settings nor meets a running instance.
class LauncherWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_FAIL() << "no display: run under xvfb-run -a (scripts/test does)";
    driver_ = std::make_unique<WebDriverProcess>(root_.path());
    ASSERT_EQ(driver_->failure(), "");
    auto started = WebDriverSession::start(*driver_, TESK_LAUNCHER_PATH, {"--automation"});
    ASSERT_TRUE(started.has_value()) << started.error() << "\n" << driver_->log();
    session_ = std::move(*started);
  }

  // Writes the window's picture into the screenshots folder of the build tree.
  void save_screenshot(const std::string& name) {
    const auto png = session_->screenshot_png();
    ASSERT_TRUE(png.has_value()) << png.error();
    ASSERT_GT(png->size(), 8U);
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::filesystem::create_directories(TESK_SCREENSHOT_DIR);
    const auto path = std::filesystem::path(TESK_SCREENSHOT_DIR) / name;
    std::ofstream out(path, std::ios::binary);
    out << *png;
    out.close();
    EXPECT_TRUE(out.good()) << "cannot write " << path;
  }

  TempDir root_;
  std::unique_ptr<WebDriverProcess> driver_;
  std::unique_ptr<WebDriverSession> session_;
};

TEST_F(LauncherWindow, BootAnswersAndTheWindowShowsThePage) {
  auto& session = *session_;
  auto& driver = *driver_;

  std::string url;
  wait_until(
      [&] {
        if (const auto current = session.current_url(); current) url = *current;
        return url == "tesk://app/index.html";
      },
      kLoadLimit);
  ASSERT_EQ(url, "tesk://app/index.html") << driver.log();

  // Loaded and rendered; the page never shows the window itself yet, so the
  // launcher's own fallback does, a few seconds in.
  const auto page = session.execute_async(R"(
    const until = Date.now() + 15000;
    (function poll() {
      const root = document.getElementById('root');
      const rendered = document.readyState === 'complete' && !!root && root.childElementCount > 0;
      const visible = document.visibilityState === 'visible';
      if ((rendered && visible) || Date.now() > until) done({rendered, visible});
      else setTimeout(poll, 50);
    })();
  )");
  ASSERT_TRUE(page.has_value()) << page.error() << "\n" << driver.log();
  EXPECT_EQ(*page, json({{"rendered", true}, {"visible", true}})) << driver.log();

  const auto boot = session.execute_async(R"(
    fetch('/_cmd/boot', {method: 'POST', headers: {'content-type': 'application/json'}, body: '{}'})
      .then(async (r) => done({status: r.status, text: await r.text()}), (e) => done({error: String(e)}));
  )");
  ASSERT_TRUE(boot.has_value()) << boot.error() << "\n" << driver.log();
  ASSERT_EQ((*boot)["status"], 200) << boot->dump();
  const json info = json::parse((*boot)["text"].get<std::string>(), nullptr, false);
  EXPECT_EQ(info["version"], std::string(build_settings::kVersion)) << boot->dump();
  EXPECT_EQ(info["platform"], "linux-x64") << boot->dump();

  save_screenshot("launcher-main.png");
}

// The frame as a person first sees it: the sidebar and pages drawn in the
// product's own fonts over the home photo, with the 3D figure standing on it,
// in the real web view.
TEST_F(LauncherWindow, TheFrameRendersWithItsOwnFontsAndPhoto) {
  auto& session = *session_;
  auto& driver = *driver_;

  const auto frame = session.execute_async(R"(
    const until = Date.now() + 20000;
    (function poll() {
      const stage = document.querySelector('#stage[data-booted]');
      const photo = getComputedStyle(document.documentElement).getPropertyValue('--photo');
      const state = {
        stage: !!stage,
        sidebar: !!document.querySelector('aside.side'),
        rows: document.querySelectorAll('aside.side .nav-item').length,
        textFont: document.fonts.check('15px "TeskSans"'),
        iconFont: document.fonts.check('16px "TeskIcon"'),
        fontsLoaded: document.fonts.status === 'loaded',
        photo: photo.includes('home-photo'),
        visible: document.visibilityState === 'visible',
        figure: window.__ready === true && !!document.querySelector('canvas#avatar:not([hidden])'),
      };
      const ready = Object.values(state).every((v) => v === true || v === 12);
      if (ready || Date.now() > until) {
        if (!ready) { done(state); return; }
        // two frames, so what is shown has been painted
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(state), 500)));
      } else setTimeout(poll, 50);
    })();
  )");
  ASSERT_TRUE(frame.has_value()) << frame.error() << "\n" << driver.log();
  EXPECT_EQ(*frame, json({{"stage", true},
                          {"sidebar", true},
                          {"rows", 12},
                          {"textFont", true},
                          {"iconFont", true},
                          {"fontsLoaded", true},
                          {"photo", true},
                          {"visible", true},
                          {"figure", true}}))
      << driver.log();

  save_screenshot("window-frame.png");
}

// The window's picture, decoded.
accounts::RgbaImage window_picture(WebDriverSession& session) {
  const auto png = session.screenshot_png();
  EXPECT_TRUE(png.has_value()) << png.error();
  if (!png) return {};
  auto image = accounts::decode_png_rgba(*png, 8192, 8192);
  EXPECT_TRUE(image.has_value()) << image.error();
  return image ? std::move(*image) : accounts::RgbaImage{};
}

// How far what shows through a rectangle changes between two pictures: the
// 99th percentile over its pixels of the largest channel difference (a
// blinking caret or a spinner of the surface's own stays below it).
int change_within(const accounts::RgbaImage& a, const accounts::RgbaImage& b, const json& box) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 255;
  const auto edge = [](const json& value, std::uint32_t limit) {
    return std::clamp<long>(std::lround(value.get<double>()), 0, static_cast<long>(limit));
  };
  // Inset by the rim and the rounded corners.
  const long left = edge(box["left"], a.width) + 16, right = edge(box["right"], a.width) - 16;
  const long top = edge(box["top"], a.height) + 16, bottom = edge(box["bottom"], a.height) - 16;
  std::vector<int> changes;
  for (long y = top; y < bottom; ++y)
    for (long x = left; x < right; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * a.width + static_cast<std::size_t>(x)) * 4;
      int most = 0;
      for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int{a.pixels[at + c]} - int{b.pixels[at + c]}));
      changes.push_back(most);
    }
  if (changes.empty()) return 255;
  const auto nth = changes.begin() + static_cast<long>(changes.size() * 99 / 100);
  std::nth_element(changes.begin(), nth, changes.end());
  return *nth;
}

// Glass over the page, in a window drawn in software (no GPU here), where the
// web view cannot blur behind it: what lies behind must not show through. Each
// surface is pictured twice, with the page behind it shown and then hidden;
// through readable glass the two differ by the text behind it.
TEST_F(LauncherWindow, GlassSurfacesHideThePageBehindThem) {
  auto& session = *session_;
  auto& driver = *driver_;
  ASSERT_TRUE(page_booted(session)) << driver.log();
  struct Surface {
    const char* name;
    const char* open;     // clicked to open it
    const char* surface;  // the glass
    const char* behind;   // what lies behind it, hidden for the second picture
  };
  const Surface surfaces[] = {
      {"account list", ".acc-main", ".acc.open .acc-list", ".side-nav, .side-foot"},
      {"add account sheet", ".acc-add", "section.sheet[data-m=\"add\"]:not([hidden])", ".view, .side"},
  };
  for (const auto& surface : surfaces) {
    SCOPED_TRACE(surface.name);
    // Opened, with its motions ended and two frames painted.
    const auto opened = session.execute_async(R"(
      const [open, glass] = arguments;
      const until = Date.now() + 30000;
      document.querySelector(open).click();
      // Open means whole: no motion left anywhere and the glass at full opacity,
      // seen twice in a row, however slowly a busy machine draws.
      let still = 0;
      (function poll() {
        const element = document.querySelector(glass);
        const settled = element && document.getAnimations().every((m) => m.playState !== 'running') &&
          getComputedStyle(element).opacity === '1';
        still = settled ? still + 1 : 0;
        if (still < 2 && Date.now() < until) return setTimeout(poll, 100);
        if (still < 2) return done(null);
        setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => {
          const box = element.getBoundingClientRect();
          done({left: box.left, top: box.top, right: box.right, bottom: box.bottom});
        })), 600);
      })();
    )",
                                              json::array({surface.open, surface.surface}));
    ASSERT_TRUE(opened.has_value()) << opened.error();
    ASSERT_TRUE(opened->is_object()) << surface.surface << " did not open";
    const auto shown = window_picture(session);
    save_screenshot(std::string("window-glass-") + surface.name + ".png");
    const auto hidden = session.execute_async(R"(
      for (const element of document.querySelectorAll(arguments[0])) element.style.visibility = 'hidden';
      requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(true), 300)));
    )",
                                              json::array({surface.behind}));
    ASSERT_TRUE(hidden.has_value()) << hidden.error();
    const auto without = window_picture(session);
    EXPECT_LE(change_within(shown, without, *opened), 12) << "the page shows through " << surface.surface;
    const auto restored = session.execute(
        "for (const element of document.querySelectorAll(arguments[0])) element.style.visibility = ''; return true;",
        json::array({surface.behind}));
    ASSERT_TRUE(restored.has_value()) << restored.error();
  }
}

// The browser tests' walk through every page from every other page
// (ui/e2e/lib/page-walk.js), in the real window: each part of it in a window
// of its own, so the parts run side by side.
struct WalkPart {
  const char* mode;
  int part;
  int parts;
};

std::ostream& operator<<(std::ostream& out, const WalkPart& walk) {
  return out << walk.mode << " " << walk.part + 1 << "/" << walk.parts;
}

class LauncherWindowWalk : public LauncherWindow, public ::testing::WithParamInterface<WalkPart> {};

// Reloads the page and waits for the new one to boot: the old page carries a
// mark the new one lacks, so a page still standing before the reload (a busy
// machine may take seconds to begin it) is never taken for the new one.
bool page_reloaded(WebDriverSession& session) {
  const auto marked =
      session.execute("window.__teskBeforeReload = true; setTimeout(() => location.reload(), 0); return true;");
  if (!marked.has_value()) return false;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    // A page that is being replaced answers with an error; the next one is asked again.
    const auto fresh = session.execute("return window.__teskBeforeReload !== true;");
    if (fresh.has_value() && *fresh == true) return page_booted(session);
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST_P(LauncherWindowWalk, EveryPageComesBackWholeFromEveryOtherPage) {
  auto& session = *session_;
  auto& driver = *driver_;
  const WalkPart walk = GetParam();
  ASSERT_TRUE(page_booted(session)) << driver.log();

  // As in the browser test, low-spec mode: the same page switches, drawn without
  // the live backdrop and the glass, which software rendering draws far faster.
  const auto low = session.execute_async(R"(
    const call = (name, body) => fetch('/_cmd/' + name, {
      method: 'POST', headers: {'content-type': 'application/json'}, body: JSON.stringify(body),
    }).then((answer) => answer.json());
    call('boot', {})
      .then((boot) => call('save_config', {config: {...boot.config, lowSpec: true}}))
      .then(() => done(true), (error) => done(String(error)));
  )");
  ASSERT_TRUE(low.has_value()) << low.error();
  ASSERT_EQ(*low, true);
  ASSERT_TRUE(page_reloaded(session)) << driver.log();
  const auto marked = session.execute("return document.documentElement.hasAttribute('data-lowspec');");
  ASSERT_TRUE(marked.has_value()) << marked.error();
  ASSERT_EQ(*marked, true);

  std::ifstream file(TESK_PAGE_WALK_SCRIPT);
  const std::string script{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(script.empty()) << "cannot read " << TESK_PAGE_WALK_SCRIPT;
  const auto loaded = session.execute(script + "\nreturn typeof window.teskPageWalk;");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  ASSERT_EQ(*loaded, "object");
  const json options = {{"mode", walk.mode}, {"part", walk.part}, {"parts", walk.parts}};
  const auto started = session.execute("window.teskPageWalk.start(arguments[0]); return true;", json::array({options}));
  ASSERT_TRUE(started.has_value()) << started.error();

  json report;
  const auto deadline = std::chrono::steady_clock::now() + kWalkLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto result = session.execute("return window.teskPageWalk.result();");
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << driver.log();
    if (!result->is_null()) {
      report = *result;
      break;
    }
    std::this_thread::sleep_for(500ms);
  }
  ASSERT_FALSE(report.is_null()) << "the walk did not end within its limit";
  EXPECT_EQ(report["failures"], json::array()) << report.dump(2);
  // The parts together walk every ordered pair of the twelve pages once.
  const int steps = report["steps"].get<int>();
  const int size = (12 * 11 + walk.parts - 1) / walk.parts;
  EXPECT_EQ(steps, std::min(size, 12 * 11 - walk.part * size));
}

// The wardrobe in the real web view: an offline account opens it from the cape
// capsule, a dropped skin lands on the skins tab, and wearing it marks it worn.
TEST_F(LauncherWindow, TheWardrobeTakesADroppedSkinAndWearsIt) {
  auto& session = *session_;
  auto& driver = *driver_;
  ASSERT_TRUE(page_booted(session)) << driver.log();
  const auto added = session.execute_async(R"(
    fetch('/_cmd/add_offline_account', {
      method: 'POST', headers: {'content-type': 'application/json'}, body: JSON.stringify({name: 'Alex', skinPath: null}),
    }).then((answer) => done(answer.status), (error) => done(String(error)));
  )");
  ASSERT_TRUE(added.has_value()) << added.error();
  ASSERT_EQ(*added, 200);
  ASSERT_TRUE(page_reloaded(session)) << driver.log();

  // The walk runs in the page and leaves its outcome there, since a software-drawn window may take longer
  // than one script call is allowed.
  const auto started = session.execute(R"(
    window.wardrobeWalk = null;
    const until = Date.now() + 120000;
    const when = (check) => new Promise((resolve, reject) => {
      (function poll() {
        const found = check();
        if (found) resolve(found);
        else if (Date.now() > until) reject(new Error('gave up at ' + check));
        else setTimeout(poll, 50);
      })();
    });
    (async () => {
      (await when(() => document.querySelector('.cape-capsule'))).click();
      await when(() => document.documentElement.dataset.studio === '1');
      const tabs = await when(() => document.querySelectorAll('.studio-tabs .seg-o').length === 2 && document.querySelectorAll('.studio-tabs .seg-o'));
      tabs[1].click();
      await when(() => document.querySelector('.studio-status')?.textContent.includes('Alex'));
      const canvas = Object.assign(document.createElement('canvas'), {width: 64, height: 64});
      const paint = canvas.getContext('2d');
      paint.fillStyle = '#3c78dc';
      paint.fillRect(0, 0, 64, 64);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      const transfer = new DataTransfer();
      transfer.items.add(new File([blob], 'Window Skin.png', {type: 'image/png'}));
      for (const kind of ['dragenter', 'dragover', 'drop'])
        document.body.dispatchEvent(new DragEvent(kind, {bubbles: true, cancelable: true, dataTransfer: transfer}));
      await when(() => document.querySelector('.skin-card.on[data-skin]:not([data-skin="own"])'));
      (await when(() => document.querySelector('#skinWear:not([disabled])'))).click();
      await when(() => document.querySelector('.skin-card[data-skin]:not([data-skin="own"]) .card-worn'));
      return document.querySelector('.letter-title')?.getAttribute('aria-label');
    })().then((name) => (window.wardrobeWalk = {name}), (error) => (window.wardrobeWalk = {error: String(error)}));
    return true;
  )");
  ASSERT_TRUE(started.has_value()) << started.error();
  json walked;
  const auto deadline = std::chrono::steady_clock::now() + 150s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto result = session.execute("return window.wardrobeWalk;");
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << driver.log();
    if (!result->is_null()) {
      walked = *result;
      break;
    }
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(walked, json({{"name", "Window Skin"}})) << driver.log();
  // The wardrobe's motions have ended and two frames are painted before the picture is taken.
  const auto painted = session.execute_async(R"(
    Promise.all(document.getAnimations().map((motion) => motion.finished.catch(() => null)))
      .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));
  )");
  ASSERT_TRUE(painted.has_value()) << painted.error();
  save_screenshot("window-wardrobe.png");
}

// Small parts, so that each window ends well within a test's time limit on a busy machine.
constexpr int kSlowParts = 12;
constexpr int kQuickParts = 4;

std::vector<WalkPart> walk_parts() {
  std::vector<WalkPart> parts;
  for (int part = 0; part < kSlowParts; ++part) parts.push_back({"slow", part, kSlowParts});
  for (int part = 0; part < kQuickParts; ++part) parts.push_back({"quick", part, kQuickParts});
  return parts;
}

INSTANTIATE_TEST_SUITE_P(Walks, LauncherWindowWalk, ::testing::ValuesIn(walk_parts()));

}  // namespace
}  // namespace tesk::test
