// The shell's rules that need no window: where a request goes, which window
// operations exist, where the resize band is, the event script's form and how
// events are gathered into scripts.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/event_batch.h"
#include "shell/page_bridge.h"
#include "shell/page_scheme.h"
#include "shell/window_ops.h"

namespace tesk::shell {
namespace {

using nlohmann::json;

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

// The events a batch script carries, as [[name, [detail, ...]], ...]: the
// JSON text inside its string literal, read back (by a reader that, like the
// script's, refuses a raw control character in a string).
json carried(const std::string& script) {
  const auto begin = script.find("JSON.parse(");
  const auto end = script.rfind("\"))");
  if (begin == std::string::npos || end == std::string::npos) return "no JSON text";
  const std::string literal = script.substr(begin + 11, end + 1 - (begin + 11));
  return json::parse(json::parse(literal).get<std::string>());
}

// Numbered events "e" from `from` up to `to` as one run.
json numbered(int from, int to) {
  json details = json::array();
  for (int i = from; i < to; ++i) details.push_back(i);
  return json::array({json::array({"tesk:e", details})});
}

TEST(ShellRules, TheEventScriptCarriesNamesAndPayloadsAsTheyAre) {
  // Quotes, backslashes, control characters and line separators in a payload,
  // a payload of none, and a hostile name; runs of one name share it.
  const std::string text = "a\"b\\c\n\t\u2028</script>";
  const std::vector<PageEvent> events = {{"launch-event", json({{"text", text}}).dump()},
                                         {"launch-event", "2"},
                                         {"close-blocked", ""},
                                         {"a\"b</x>", "[1]"},
                                         {"launch-event", "3"}};
  EXPECT_EQ(carried(events_script(events)),
            json::parse(R"([["tesk:launch-event", [{"text": "a\"b\\c\n\t\u2028</script>"}, 2]],
                            ["tesk:close-blocked", [null]], ["tesk:a\"b</x>", [[1]]], ["tesk:launch-event", [3]]])"));
  EXPECT_EQ(window_state_payload({.maximized = true, .minimized = false, .focused = true, .visible = true}),
            R"({"maximized":true,"minimized":false,"focused":true,"visible":true})");
}

TEST(ShellRules, EventsGoOutInOrderInBoundedScriptsOneAtATime) {
  EventBatch batch;
  // The first event starts the sending; later ones wait for the script in flight.
  EXPECT_TRUE(batch.add("e", "0"));
  constexpr int kMore = static_cast<int>(kMaxBatchEvents) + 5;
  for (int i = 1; i < kMore; ++i) EXPECT_FALSE(batch.add("e", std::to_string(i)));
  EXPECT_EQ(carried(batch.take()), numbered(0, static_cast<int>(kMaxBatchEvents)));
  EXPECT_EQ(carried(batch.take()), numbered(static_cast<int>(kMaxBatchEvents), kMore));
  // Nothing left: the sending ends, and the next event starts it again.
  EXPECT_EQ(batch.take(), "");
  EXPECT_TRUE(batch.add("e", "7"));
  EXPECT_FALSE(batch.add("e", "8"));
  EXPECT_EQ(carried(batch.take()), numbered(7, 9));
  EXPECT_EQ(batch.take(), "");

  // The byte bound: an event that would pass it waits for the next script,
  // and an event larger than the bound goes alone.
  const std::string half = json(std::string(kMaxBatchBytes / 2, 'x')).dump();  // a little more than half
  const std::string huge = json(std::string(kMaxBatchBytes + 1, 'y')).dump();
  EXPECT_TRUE(batch.add("a", half));
  EXPECT_FALSE(batch.add("b", half));
  EXPECT_FALSE(batch.add("c", huge));
  EXPECT_FALSE(batch.add("d", "1"));
  for (const auto& [name, payload] : {std::pair{"a", half}, {"b", half}, {"c", huge}, {"d", std::string("1")}})
    EXPECT_EQ(carried(batch.take()), json::array({json::array({std::string("tesk:") + name, {json::parse(payload)}})}));
  EXPECT_EQ(batch.take(), "");
}

}  // namespace
}  // namespace tesk::shell
