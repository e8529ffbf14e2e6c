/*
 * Converts a window placement to and from JSON, picks a monitor and size for it, and keeps the
 * latest one in a mutex-guarded store. Positions stay in the monitors' raw pixels, while widths
 * and heights are stored divided by the scale, so each comparison with a work area has to convert
 * one side. The store answers from memory first and falls back to its file; only a placement held
 * in memory is ever saved.
 */
#include "core/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_body.h"
#include "core/paths.h"

namespace tesk::core {
namespace {

using json = nlohmann::json;
using namespace window_size;

constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t saturate(std::int64_t value) { return static_cast<std::int32_t>(std::clamp(value, kI32Min, kI32Max)); }

// Toward zero, saturating at the limits of a signed 32-bit integer.
std::int32_t truncate_i32(double value) {
  // NaN fails both limit comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(kI32Min)) return static_cast<std::int32_t>(kI32Min);
  if (value >= static_cast<double>(kI32Max)) return static_cast<std::int32_t>(kI32Max);
  return static_cast<std::int32_t>(value);
}

// The sum is formed in 64 bits, so it cannot overflow before it is clamped.
std::int32_t add_i32(std::int32_t a, std::int32_t b) { return saturate(std::int64_t{a} + b); }

std::optional<std::int32_t> read_i32(const json& value) {
  // Unsigned values come first because is_number_integer also holds for them, and reading 2^64-1
  // as a signed 64-bit number would give -1 and pass the range check.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(kI32Max)) return std::nullopt;
    return static_cast<std::int32_t>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < kI32Min || number > kI32Max) return std::nullopt;
    return static_cast<std::int32_t>(number);
  }
  return std::nullopt;
}

std::optional<Placement> from_values(const json& x, const json& y, const json& width, const json& height,
                                     const json& maximized) {
  const auto left = read_i32(x);
  const auto top = read_i32(y);
  // Positions must be JSON integers in 32-bit range, so 10.0 is refused for x, while width and
  // height may be any number.
  if (!left || !top || !width.is_number() || !height.is_number() || !maximized.is_boolean()) return std::nullopt;
  return Placement{*left, *top, width.get<double>(), height.get<double>(), maximized.get<bool>()};
}

// Checks that enough of the window's top edge lies in the work area; the candidate's height plays
// no part. The stored width is scaled back to pixels first. With a margin of 50 and a work area
// from 0 to 1080 down, y 1029 passes and 1030 does not.
bool passes(const Placement& candidate, const MonitorInfo& monitor) {
  const auto& area = monitor.work_area;
  const auto margin = truncate_i32(kVisibleMargin * monitor.scale);
  const auto width = truncate_i32(candidate.width * monitor.scale);
  const auto bottom = add_i32(area.y, area.height);
  const auto right = add_i32(area.x, area.width);
  if (candidate.y < area.y || candidate.y >= add_i32(bottom, saturate(-std::int64_t{margin}))) return false;
  // Negative when the window lies wholly to one side. An area 0 to 1920 across and a window at x
  // 1900, 800 wide, overlap by 20.
  const auto overlap = std::int64_t{std::min(right, add_i32(candidate.x, width))} - std::max(area.x, candidate.x);
  return overlap >= margin;
}

double clamp_size(double wanted, double minimum, double available) {
  // The lower bound is cut to the available size because std::clamp needs low <= high: with
  // minimum 800 and 600 available, the result is 600.
  return std::clamp(wanted, std::min(minimum, available), available);
}

}  // namespace

std::string placement_to_json(const Placement& placement) {
  // ordered_json keeps the insertion order; plain json would sort the keys.
  auto out = nlohmann::ordered_json::object();
  out["x"] = placement.x;
  out["y"] = placement.y;
  out["width"] = placement.width;
  out["height"] = placement.height;
  out["maximized"] = placement.maximized;
  return out.dump();
}

std::optional<Placement> placement_from_json(std::string_view text) {
  const json value = parse_json_body(text);
  // The array form holds the five values in the order placement_to_json writes its keys.
  if (value.is_array()) {
    if (value.size() != 5) return std::nullopt;
    return from_values(value[0], value[1], value[2], value[3], value[4]);
  }
  if (!value.is_object()) return std::nullopt;
  // operator[] on a const json object has undefined behaviour for an absent key, so presence is
  // settled first.
  for (const char* key : {"x", "y", "width", "height", "maximized"}) {
    if (!value.contains(key)) return std::nullopt;
  }
  return from_values(value["x"], value["y"], value["width"], value["height"], value["maximized"]);
}

std::filesystem::path placement_path() { return config_dir() / "LauncherWindow.json"; }

PlacementPlan choose_placement(const std::optional<Placement>& candidate, std::span<const MonitorInfo> monitors,
                               std::optional<std::size_t> current_monitor) {
  // The first monitor in list order that passes wins, and its index goes into the plan. Non-finite
  // sizes are kept out of the casts and clamps below.
  if (candidate && std::isfinite(candidate->width) && std::isfinite(candidate->height)) {
    for (std::size_t index = 0; index < monitors.size(); ++index) {
      const auto& monitor = monitors[index];
      if (!(monitor.scale > 0) || !passes(*candidate, monitor)) continue;
      // Work areas are in pixels and the plan's sizes are not: 1920 pixels at scale 1.5 give 1280.
      const double area_width = monitor.work_area.width / monitor.scale;
      const double area_height = monitor.work_area.height / monitor.scale;
      return ApplyPlacement{candidate->x,
                            candidate->y,
                            clamp_size(candidate->width, kMinWidth, area_width),
                            clamp_size(candidate->height, kMinHeight, area_height),
                            candidate->maximized,
                            index};
    }
  }
  if (!current_monitor || *current_monitor >= monitors.size()) return KeepDeclaredSize{};
  const auto& monitor = monitors[*current_monitor];
  if (!(monitor.scale > 0)) return KeepDeclaredSize{};
  // One factor for both sides keeps the design's proportions. If half the design width but its
  // full height fits, the ratio is 0.5; the 1.0 stops any enlargement.
  const double ratio = std::min({monitor.work_area.width / monitor.scale / kDesignWidth,
                                 monitor.work_area.height / monitor.scale / kDesignHeight, 1.0});
  if (!(kDesignWidth * ratio < kDesignWidth)) return KeepDeclaredSize{};
  // The minimum sizes shrink along, so neither exceeds the fitted size.
  return FitDesignSize{kDesignWidth * ratio, kDesignHeight * ratio, std::min(kDesignWidth * ratio, kMinWidth),
                       std::min(kDesignHeight * ratio, kMinHeight)};
}

PlacementStore::PlacementStore(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<Placement> PlacementStore::candidate() {
  const std::lock_guard lock(mutex_);
  if (current_) return current_;
  // Read under the lock so a placement recorded meanwhile cannot be shadowed.
  const auto bytes = read_file(file_);
  if (!bytes) return std::nullopt;
  // The parsed file is not stored in current_, so save() does not write it back unless remember()
  // or record() has set a placement.
  return placement_from_json(*bytes);
}

std::optional<Placement> PlacementStore::current() {
  const std::lock_guard lock(mutex_);
  return current_;
}

void PlacementStore::remember(const Placement& placement) {
  const std::lock_guard lock(mutex_);
  current_ = placement;
}

void PlacementStore::record(const WindowBounds& bounds) {
  if (bounds.minimized) return;
  const std::lock_guard lock(mutex_);
  if (bounds.maximized) {
    // Only the flag changes, so the last normal position and size survive for restoring. With
    // nothing recorded yet, maximized bounds are dropped.
    if (current_) current_->maximized = true;
    return;
  }
  if (!(bounds.scale > 0)) return;
  current_ =
      Placement{bounds.x, bounds.y, bounds.client_width / bounds.scale, bounds.client_height / bounds.scale, false};
}

IoResult PlacementStore::save() {
  // current() releases the lock on return, so the file is written from a copy without holding up
  // other callers.
  const auto placement = current();
  if (!placement) return {};
  return write_atomic(file_, placement_to_json(*placement));
}

}  // namespace tesk::core
