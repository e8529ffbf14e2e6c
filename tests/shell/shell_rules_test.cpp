// The shell's rules that need no window: where a request goes, which window
// operations exist, where the resize band is, the event script's form and how
// events are gathered into scripts.

#include <gtest/gtest.h>

#include <string>

#include "shell/event_batch.h"
#include "shell/page_bridge.h"
#include "shell/page_scheme.h"
#include "shell/window_ops.h"

namespace tesk::shell {
namespace {

TEST(ShellRules, RequestPathsRouteByPrefixOnly) {
  struct Case {
    std::string_view path;
    RouteKind kind;
    std::string_view rest;
  };
  const Case cases[] = {
      {"/index.html", RouteKind::File, "/index.html"},
      {"/", RouteKind::File, "/"},
      {"/_cmd/boot", RouteKind::Command, "boot"},
      {"/_cmd/", RouteKind::Command, ""},
      {"/_cmd", RouteKind::File, "/_cmd"},  // no command without the slash
      {"/_cmdx/boot", RouteKind::File, "/_cmdx/boot"},
      {"/_win/close", RouteKind::Window, "close"},
      {"/assets/_cmd/boot", RouteKind::File, "/assets/_cmd/boot"},
  };
  for (const auto& c : cases) {
    const auto route = route_for(c.path);
    EXPECT_EQ(route.kind, c.kind) << c.path;
    EXPECT_EQ(route.rest, c.rest) << c.path;
  }
  EXPECT_TRUE(is_app_url("tesk://app/index.html#x"));
  EXPECT_FALSE(is_app_url("tesk://apps/index.html"));
  EXPECT_FALSE(is_app_url("tesk://app.example/"));
  EXPECT_FALSE(is_app_url("http://127.0.0.1/tesk://app/"));
}

TEST(ShellRules, OnlyTheSixWindowOpsExist) {
  for (const char* name : {"show", "minimize", "toggle_maximize", "close", "is_maximized", "start_drag"})
    EXPECT_TRUE(parse_window_op(name).has_value()) << name;
  for (const char* name : {"", "Show", "maximize", "set_title", "close/", "start_dragging"})
    EXPECT_FALSE(parse_window_op(name).has_value()) << name;
}

TEST(ShellRules, ResizeBandIsSixPixelsWithCornersWhereSidesMeet) {
  struct Case {
    double x, y;
    ResizeEdge edge;
  };
  // A 1000 x 600 window: the band is x < 6, x >= 994, y < 6, y >= 594.
  const Case cases[] = {
      {500, 300, ResizeEdge::None},    {6, 300, ResizeEdge::None},        {993.9, 300, ResizeEdge::None},
      {5.9, 300, ResizeEdge::West},    {994, 300, ResizeEdge::East},      {500, 0, ResizeEdge::North},
      {500, 599, ResizeEdge::South},   {0, 0, ResizeEdge::NorthWest},     {999, 0, ResizeEdge::NorthEast},
      {2, 597, ResizeEdge::SouthWest}, {997, 597, ResizeEdge::SouthEast}, {5, 6, ResizeEdge::West},
  };
  for (const auto& c : cases) EXPECT_EQ(edge_at(c.x, c.y, 1000, 600, 6), c.edge) << c.x << "," << c.y;
  EXPECT_EQ(edge_cursor_name(ResizeEdge::SouthEast), "se-resize");
  EXPECT_EQ(edge_cursor_name(ResizeEdge::None), "");
}

TEST(ShellRules, EventScriptQuotesTheNameAndPassesThePayloadAsAValue) {
  EXPECT_EQ(event_script("launch-event", R"({"kind":"log"})"),
            R"(window.dispatchEvent(new CustomEvent("tesk:launch-event", {detail: {"kind":"log"}}));)");
  // An event without payload gets null, and a hostile name stays one string.
  EXPECT_EQ(event_script("close-blocked", ""),
            R"(window.dispatchEvent(new CustomEvent("tesk:close-blocked", {detail: null}));)");
  EXPECT_EQ(event_script("a\"b</x>", "1"), R"(window.dispatchEvent(new CustomEvent("tesk:a\"b</x>", {detail: 1}));)");
  EXPECT_EQ(window_state_payload({.maximized = true, .minimized = false, .focused = true, .visible = true}),
            R"({"maximized":true,"minimized":false,"focused":true,"visible":true})");
}

TEST(ShellRules, EventsGoOutInOrderInBoundedScriptsOneAtATime) {
  EventBatch batch;
  // The first event starts the sending; later ones wait for the script in flight.
  EXPECT_TRUE(batch.add("e", "0"));
  std::string expected = event_script("e", "0");
  for (std::size_t i = 1; i < kMaxBatchEvents + 5; ++i) {
    EXPECT_FALSE(batch.add("e", std::to_string(i)));
    if (i < kMaxBatchEvents) expected += event_script("e", std::to_string(i));
  }
  EXPECT_EQ(batch.take(), expected);  // the first kMaxBatchEvents, in order
  std::string rest;
  for (std::size_t i = kMaxBatchEvents; i < kMaxBatchEvents + 5; ++i) rest += event_script("e", std::to_string(i));
  EXPECT_EQ(batch.take(), rest);
  // Nothing left: the sending ends, and the next event starts it again.
  EXPECT_EQ(batch.take(), "");
  EXPECT_TRUE(batch.add("e", "again"));
  EXPECT_FALSE(batch.add("e", "more"));
  EXPECT_EQ(batch.take(), event_script("e", "again") + event_script("e", "more"));
  EXPECT_EQ(batch.take(), "");

  // The byte bound: an event that would pass it waits for the next script,
  // and an event larger than the bound goes alone.
  const std::string half(kMaxBatchBytes / 2, 'x');
  const std::string huge(kMaxBatchBytes + 1, 'y');
  EXPECT_TRUE(batch.add("a", half));
  EXPECT_FALSE(batch.add("b", half));
  EXPECT_FALSE(batch.add("c", huge));
  EXPECT_FALSE(batch.add("d", "1"));
  EXPECT_EQ(batch.take(), event_script("a", half));
  EXPECT_EQ(batch.take(), event_script("b", half));
  EXPECT_EQ(batch.take(), event_script("c", huge));
  EXPECT_EQ(batch.take(), event_script("d", "1"));
  EXPECT_EQ(batch.take(), "");
}

}  // namespace
}  // namespace tesk::shell
