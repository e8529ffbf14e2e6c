/*
 * Gives each launch event its type word and its effect on the taskbar. Phases with a measurable
 * share are scaled by integer arithmetic that rounds down, after capping the input, so a count
 * above its total or a percentage above 100 cannot leave the phase's range.
 */
#include "game/launch/launch_event.h"

#include <algorithm>
#include <array>

namespace tesk::game {

namespace {

using Progress = core::TaskbarProgress;

// Joins the lambdas into one callable for std::visit; an event type that no lambda accepts fails
// to compile.
template <class... Fns>
struct Overloaded : Fns... {
  using Fns::operator()...;
};

Progress normal(std::uint64_t percent) {
  // Capped before narrowing to 8 bits, where 300 would otherwise become 44.
  return {Progress::State::Normal, static_cast<std::uint8_t>(std::min<std::uint64_t>(percent, 100))};
}

}  // namespace

std::string_view log_class_word(LogClass cls) {
  // In the order of LogClass, whose value is the index.
  static constexpr std::array<std::string_view, 4> kWords = {"l-info", "l-warn", "l-err", "l-cmd"};
  return kWords.at(static_cast<std::size_t>(cls));
}

std::string_view launch_event_type(const LaunchEvent& event) {
  // In the order of the variant's alternatives, as index() picks the word. An alternative added
  // without a word would get an empty one.
  static constexpr std::array<std::string_view, std::variant_size_v<LaunchEvent>> kTypes = {
      "check", "download", "package", "starting", "running", "exited", "failed", "log"};
  return kTypes.at(event.index());
}

std::optional<core::TaskbarProgress> launch_taskbar_progress(const LaunchEvent& event) {
  return std::visit(Overloaded{
                        [](const CheckEvent& check) -> std::optional<Progress> {
                          // No total yet: there is no share to show, and the division below would
                          // be by zero.
                          if (check.total == 0) return Progress{Progress::State::Indeterminate, 0};
                          // 128 bits: the product of a huge count and 28 must not wrap.
                          __extension__ using Wide = unsigned __int128;
                          const Wide done = std::min(check.done, check.total);
                          // 50 of 200 files give 50 * 28 / 200 = 7.
                          return normal(static_cast<std::uint64_t>(done * 28 / check.total));
                        },
                        [](const DownloadEvent& download) -> std::optional<Progress> {
                          // Half of the downloads gives 28 + 50 * 56 / 100 = 56.
                          return normal(28 + std::min<std::uint64_t>(download.percent, 100) * 56 / 100);
                        },
                        [](const PackageEvent& package) -> std::optional<Progress> {
                          const std::uint64_t percent = std::min<std::uint64_t>(package.percent, 100);
                          // 50 percent gives 37 and 100 gives 74, where extraction takes over.
                          if (package.stage == "download") return normal(percent * 37 / 50);
                          // Any other stage counts as extraction: 50 percent gives 74 + 13 = 87.
                          return normal(74 + percent * 13 / 50);
                        },
                        [](const StartingEvent&) -> std::optional<Progress> {
                          return Progress{Progress::State::Indeterminate, 0};
                        },
                        [](const RunningEvent&) -> std::optional<Progress> { return Progress{}; },
                        [](const ExitedEvent&) -> std::optional<Progress> { return Progress{}; },
                        [](const FailedEvent& failed) -> std::optional<Progress> {
                          // A cancel is the player's own doing, not a failure to show.
                          if (failed.error.code == "launch.cancelled") return Progress{};
                          return Progress{Progress::State::Error, 0};
                        },
                        [](const LogEvent&) -> std::optional<Progress> { return std::nullopt; },
                    },
                    event);
}

}  // namespace tesk::game
