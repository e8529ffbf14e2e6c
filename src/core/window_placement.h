#pragma once
// Where window "main" comes back: the remembered placement, its file
// "LauncherWindow.json", and the rule that decides whether a placement is
// applied on the monitors present now or the design size is fitted instead.
// Everything here is free of the desktop toolkit so the rules run in tests.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/files.h"

namespace tesk::core {

// x and y: the outer frame's top left, physical pixels. width and height: the
// client area in logical pixels. When maximized, the bounds are the last
// normal ones, so un-maximizing after a restart lands where the user left it.
struct Placement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  double width = 0;
  double height = 0;
  bool maximized = false;

  friend bool operator==(const Placement&, const Placement&) = default;
};

namespace window_size {
inline constexpr double kDesignWidth = 1500;
inline constexpr double kDesignHeight = 900;
inline constexpr double kMinWidth = 1000;
inline constexpr double kMinHeight = 600;
// How much of the window, in logical pixels, must lie on a monitor.
inline constexpr double kVisibleMargin = 120;
}  // namespace window_size

// Compact, keys x, y, width, height, maximized; sizes always with a decimal point.
[[nodiscard]] std::string placement_to_json(const Placement& placement);
// The object with all five keys (others ignored) or an array of exactly five
// values in key order. Anything else is no placement.
[[nodiscard]] std::optional<Placement> placement_from_json(std::string_view text);

// "LauncherWindow.json" in config_dir().
[[nodiscard]] std::filesystem::path placement_path();

// A rectangle in physical pixels of the virtual screen.
struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct MonitorInfo {
  ScreenRect bounds;
  ScreenRect work_area;  // without panels and docks
  double scale = 1;      // physical pixels per logical pixel
};

// The stored placement goes on a monitor: move the frame to (x, y), give the
// client the clamped logical size, maximize when asked.
struct ApplyPlacement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  double width = 0;
  double height = 0;
  bool maximized = false;
  std::size_t monitor = 0;

  friend bool operator==(const ApplyPlacement&, const ApplyPlacement&) = default;
};

// The screen is too small for the design size: shrink to it (logical pixels),
// lower the minimum size to match and centre the window.
struct FitDesignSize {
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;

  friend bool operator==(const FitDesignSize&, const FitDesignSize&) = default;
};

// The declared size and position stay as they are.
struct KeepDeclaredSize {
  friend bool operator==(const KeepDeclaredSize&, const KeepDeclaredSize&) = default;
};

using PlacementPlan = std::variant<ApplyPlacement, FitDesignSize, KeepDeclaredSize>;

// The first monitor, in the order given, on which the candidate's top edge lies
// inside the work area with room for the margin below it and at least the
// margin of its width overlaps the work area gets the placement. Otherwise the
// design size is fitted to the work area of current_monitor (the one holding the
// window now), or kept when that is unknown or big enough.
[[nodiscard]] PlacementPlan choose_placement(const std::optional<Placement>& candidate,
                                             std::span<const MonitorInfo> monitors,
                                             std::optional<std::size_t> current_monitor);

// What the window reported after a move or resize, physical pixels.
struct WindowBounds {
  bool minimized = false;
  bool maximized = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t client_width = 0;
  std::int32_t client_height = 0;
  double scale = 1;
};

// The placement remembered in this run. It outlives the window, so a window
// rebuilt after the game takes it rather than the file, and it is never
// cleared. Callable from any thread; the lock is a leaf: nothing else is
// taken while it is held.
class PlacementStore {
 public:
  explicit PlacementStore(std::filesystem::path file);

  // The remembered placement, else the file's.
  [[nodiscard]] std::optional<Placement> candidate();
  [[nodiscard]] std::optional<Placement> current();
  void remember(const Placement& placement);
  // A minimized window changes nothing; a maximized one only marks an existing
  // placement maximized, keeping its normal bounds.
  void record(const WindowBounds& bounds);
  // Writes the remembered placement, if any. The caller may drop the error.
  IoResult save();

  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

 private:
  const std::filesystem::path file_;
  std::mutex mutex_;
  std::optional<Placement> current_;
};

}  // namespace tesk::core
