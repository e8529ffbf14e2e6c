// The X11 view of the desktop's windows, against windows this test makes on
// the display (Xvfb in the test runs); skipped without a display.

#include "platform/top_level_windows.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "game/monitor/monitor_window.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace tesk::platform {
namespace {

using namespace std::chrono_literals;

class X11Display {
 public:
  X11Display() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) == 0) screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }
  ~X11Display() { xcb_disconnect(connection_); }
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  [[nodiscard]] bool usable() const { return screen_ != nullptr; }

  xcb_atom_t atom(std::string_view name) {
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return atom;
  }

  // A top-level window of the given size that says it belongs to the process.
  xcb_window_t window(int pid, std::uint16_t width, std::uint16_t height, bool override_redirect = false) {
    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t values[] = {override_redirect ? 1U : 0U};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    const auto id = static_cast<std::uint32_t>(pid);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &id);
    return window;
  }

  void set_atoms(xcb_window_t window, std::string_view property, std::string_view value) {
    const xcb_atom_t atom_value = atom(value);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_ATOM, 32, 1, &atom_value);
  }
  void set_iconic(xcb_window_t window) {
    const std::uint32_t state[] = {3, 0};  // ICCCM IconicState, no icon window
    const xcb_atom_t wm_state = atom("WM_STATE");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, wm_state, wm_state, 32, 2, state);
  }
  // What a window manager publishes: the windows it manages.
  void set_client_list(const std::vector<xcb_window_t>& windows) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen_->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                        32, static_cast<std::uint32_t>(windows.size()), windows.data());
  }
  void remove_client_list() { xcb_delete_property(connection_, screen_->root, atom("_NET_CLIENT_LIST")); }

  void map(xcb_window_t window) { xcb_map_window(connection_, window); }
  // A round trip: everything sent before it has been handled by the server.
  void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

 private:
  xcb_connection_t* connection_;
  xcb_screen_t* screen_ = nullptr;
};

TEST(TopLevelWindowsTest, SeesTheProcessWindowsOfTheDisplay) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  X11Display display;
  if (!display.usable()) GTEST_SKIP() << "the X display does not answer";
  // Process ids no real process here has: the windows are ours alone.
  const int game = 0x7ffff001;
  const int tool = 0x7ffff002;
  const int popup = 0x7ffff003;
  const int hidden = 0x7ffff004;
  display.map(display.window(game, 320, 240));
  const auto utility = display.window(tool, 320, 240);
  display.set_atoms(utility, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY");
  display.map(utility);
  display.map(display.window(popup, 320, 240, true));
  (void)display.window(hidden, 320, 240);  // never mapped
  display.sync();

  auto windows = make_x11_top_level_windows();
  std::vector<TopLevelWindow> listed;
  ASSERT_TRUE(test::wait_until(
      [&] {
        listed = windows->list();
        return std::ranges::any_of(listed, [&](const auto& w) { return w.process_id == game && w.visible; });
      },
      10s));
  const auto find = [&](int pid) {
    const auto found = std::ranges::find_if(listed, [&](const auto& w) { return w.process_id == pid; });
    EXPECT_NE(found, listed.end()) << pid;
    return found != listed.end() ? *found : TopLevelWindow{};
  };
  EXPECT_EQ(find(game), (TopLevelWindow{game, true, false, false, 320, 240}));
  EXPECT_EQ(find(tool), (TopLevelWindow{tool, true, false, true, 320, 240}));
  EXPECT_EQ(find(popup), (TopLevelWindow{popup, true, false, true, 320, 240}));
  EXPECT_EQ(find(hidden), (TopLevelWindow{hidden, false, false, false, 320, 240}));
  EXPECT_EQ(std::ranges::count_if(listed, [&](const auto& w) { return game::is_game_window(w, game); }), 1);

  // With a window manager, its client list is what counts, and its hidden or
  // iconic windows are minimized. (One test: the root window is shared.)
  const int managed = 0x7ffff005;
  const int iconic = 0x7ffff006;
  const auto managed_window = display.window(managed, 640, 480);
  display.set_atoms(managed_window, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN");
  display.map(managed_window);
  const auto iconic_window = display.window(iconic, 640, 480);
  display.set_iconic(iconic_window);
  display.set_client_list({managed_window, iconic_window});
  display.sync();
  struct RemoveClientList {
    X11Display& display;
    ~RemoveClientList() {
      display.remove_client_list();
      display.sync();
    }
  } remove{display};
  EXPECT_EQ(windows->list(), (std::vector<TopLevelWindow>{{managed, true, true, false, 640, 480},
                                                          {iconic, false, true, false, 640, 480}}));
}

TEST(TopLevelWindowsTest, NoDisplayMeansNoWindows) {
  const test::ScopedEnv display("DISPLAY", ":65535");  // no server there
  EXPECT_TRUE(make_x11_top_level_windows()->list().empty());
}

}  // namespace
}  // namespace tesk::platform
