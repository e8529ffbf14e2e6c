/*
 * Takes a snapshot of the top-level windows on the X display, with process, size and state for
 * each. The constructor connects, finds the root window of the default screen and looks up the
 * atoms once; list() then picks the candidate windows, sends the requests for all of them and
 * collects the replies in the same order. Without a usable display the object still exists and
 * list() returns nothing. Windows may vanish at any moment, so every reply is treated as optional.
 */
#include "platform/top_level_windows.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace tesk::platform {
namespace {

// XCB rather than Xlib: a window that vanishes between two requests is an
// error value of that request, not a call of the process-wide error handler
// that GDK owns in the launcher.
struct FreeReply {
  // XCB allocates replies with malloc, so delete would be wrong here.
  void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using Freed = std::unique_ptr<Reply, FreeReply>;

// A reply, or nothing when the request failed (a window gone meanwhile). The
// error is taken here, so it never waits in the event queue we do not read.
template <class Reply, class Cookie>
Freed<Reply> fetch(Reply* (*get)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* connection,
                   Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  Freed<Reply> reply(get(connection, cookie, &error));
  // Null when the request succeeded, which free accepts.
  std::free(error);
  return reply;
}

// Indexes both kAtomNames and atoms_, so the order must match the names below, and kAtomCount must
// stay last because it sizes both arrays.
enum AtomName : std::size_t {
  kClientList,
  kWmPid,
  kWmState,
  kWmStateHidden,
  kWindowType,
  kTypeUtility,
  kTypeToolbar,
  kIcccmState,
  kAtomCount,
};

constexpr std::array<std::string_view, kAtomCount> kAtomNames = {
    "_NET_CLIENT_LIST",
    "_NET_WM_PID",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "WM_STATE",
};

constexpr std::uint32_t kIconicState = 3;  // ICCCM WM_STATE
// The length of a property request counts 4-byte units, so this is 64 atoms; the server leaves out
// what lies beyond.
constexpr std::uint32_t kMaxAtoms = 64;

class X11TopLevelWindows final : public TopLevelWindows {
 public:
  X11TopLevelWindows() {
    int screen_number = 0;
    connection_ = xcb_connect(nullptr, &screen_number);
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the destructor still has to disconnect it.
    if (xcb_connection_has_error(connection_) != 0) return;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Screens can be reached only by stepping through them: for screen 1 the iterator moves once.
    // The check after the loop catches a number past the last screen.
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0) return;
    root_ = screens.data->root;
    intern_atoms();
    // Set last, so an early return above leaves an object whose list() is empty.
    usable_ = true;
  }

  ~X11TopLevelWindows() override {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }

  X11TopLevelWindows(const X11TopLevelWindows&) = delete;
  X11TopLevelWindows& operator=(const X11TopLevelWindows&) = delete;

  std::vector<TopLevelWindow> list() override {
    // The connection is checked on each call because the server can go away after construction.
    if (!usable_ || xcb_connection_has_error(connection_) != 0) return {};
    const auto windows = candidate_windows();
    // All requests first, then the replies: one round trip for the lot.
    std::vector<Requests> requests;
    requests.reserve(windows.size());
    // XCB matches replies to cookies, so the requests can all be sent before the first reply is
    // read.
    for (const auto window : windows) requests.push_back(ask(window));
    std::vector<TopLevelWindow> found;
    found.reserve(windows.size());
    for (const auto& request : requests) found.push_back(collect(request));
    return found;
  }

 private:
  // The cookies of one window's pending requests. collect() takes the reply of each exactly once;
  // a reply not taken would stay queued in the connection.
  struct Requests {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t net_state;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t icccm_state;
  };

  void intern_atoms() {
    // Sent together and answered together, so the names cost one round trip and not one each.
    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
    for (std::size_t i = 0; i < kAtomCount; ++i) {
      // Created when missing: a window manager that starts later uses the same atoms.
      cookies[i] =
          xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(kAtomNames[i].size()), kAtomNames[i].data());
    }
    for (std::size_t i = 0; i < kAtomCount; ++i) {
      const auto reply = fetch(xcb_intern_atom_reply, connection_, cookies[i]);
      // A failed lookup leaves XCB_ATOM_NONE, which the users of atoms_ have to tell apart from a
      // real atom.
      atoms_[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
  }

  // Only sends the request. The 0 after the connection keeps the property on the window, and the
  // one before the length reads from its start.
  xcb_get_property_cookie_t property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, std::uint32_t length) {
    return xcb_get_property(connection_, 0, window, name, type, 0, length);
  }

  // The window manager's managed clients; where none runs, the root's children.
  std::vector<xcb_window_t> candidate_windows() {
    std::vector<xcb_window_t> windows;
    if (atoms_[kClientList] != XCB_ATOM_NONE) {
      const auto reply =
          fetch(xcb_get_property_reply, connection_, property(root_, atoms_[kClientList], XCB_ATOM_WINDOW, 1U << 16));
      // A missing property arrives as a reply with format 0, so a reply alone does not prove that
      // there is a list.
      if (reply && reply->format == 32) {
        const auto* items = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and a window id takes 4: 40 bytes are 10 windows.
        windows.assign(items, items + xcb_get_property_value_length(reply.get()) / 4);
      }
    }
    // An empty list is treated like a missing one and falls through to the root's children.
    if (!windows.empty()) return windows;
    const auto tree = fetch(xcb_query_tree_reply, connection_, xcb_query_tree(connection_, root_));
    if (tree) {
      const auto* children = xcb_query_tree_children(tree.get());
      windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
  }

  Requests ask(xcb_window_t window) {
    return Requests{
        xcb_get_window_attributes(connection_, window),
        xcb_get_geometry(connection_, window),
        property(window, atoms_[kWmPid], XCB_ATOM_CARDINAL, 1),
        property(window, atoms_[kWmState], XCB_ATOM_ATOM, kMaxAtoms),
        property(window, atoms_[kWindowType], XCB_ATOM_ATOM, kMaxAtoms),
        property(window, atoms_[kIcccmState], atoms_[kIcccmState], 2),
    };
  }

  // Reads a property as 32-bit values. A vanished window, a missing property and another format
  // all give an empty vector, so callers need only one check.
  [[nodiscard]] std::vector<std::uint32_t> values32(xcb_get_property_cookie_t cookie) {
    const auto reply = fetch(xcb_get_property_reply, connection_, cookie);
    if (!reply || reply->format != 32) return {};
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {items, items + xcb_get_property_value_length(reply.get()) / 4};
  }

  [[nodiscard]] bool holds(const std::vector<std::uint32_t>& atoms, AtomName name) const {
    // The first test keeps a name that could not be looked up from matching a zero in the list.
    return atoms_[name] != XCB_ATOM_NONE && std::ranges::find(atoms, atoms_[name]) != atoms.end();
  }

  // Builds the entry from whatever replies arrived. A window that vanished keeps the defaults of
  // TopLevelWindow for the missing parts and stays in the result.
  TopLevelWindow collect(const Requests& request) {
    TopLevelWindow window;
    const auto attributes = fetch(xcb_get_window_attributes_reply, connection_, request.attributes);
    const auto geometry = fetch(xcb_get_geometry_reply, connection_, request.geometry);
    const auto pid = values32(request.pid);
    const auto net_state = values32(request.net_state);
    const auto type = values32(request.type);
    const auto icccm_state = values32(request.icccm_state);

    // The client sets this property itself, and one that does not leaves the default process id.
    if (!pid.empty()) window.process_id = static_cast<int>(pid.front());
    if (attributes) {
      // Viewable means that the window and all its ancestors are mapped; it may still be covered
      // by others.
      window.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      // Override-redirect windows, such as menus and tooltips, bypass the window manager and so
      // count as tool windows whatever their type.
      window.tool_window = attributes->override_redirect != 0;
    }
    // Either sign is enough: the hidden state of newer window managers, or the iconic state of the
    // older ICCCM property, whose first value is the state.
    window.minimized =
        holds(net_state, kWmStateHidden) || (!icccm_state.empty() && icccm_state.front() == kIconicState);
    // Adds to the value set from the attributes above and must not replace it.
    window.tool_window = window.tool_window || holds(type, kTypeUtility) || holds(type, kTypeToolbar);
    if (geometry) {
      window.width = geometry->width;
      window.height = geometry->height;
    }
    return window;
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  std::array<xcb_atom_t, kAtomCount> atoms_{};
  bool usable_ = false;
};

}  // namespace

// Succeeds even without an X server; the caller then gets an object that lists no windows.
std::unique_ptr<TopLevelWindows> make_x11_top_level_windows() { return std::make_unique<X11TopLevelWindows>(); }

}  // namespace tesk::platform
