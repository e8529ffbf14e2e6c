#pragma once
// What the launch tells the page: log lines and progress records, all sent as
// "launch-event", and how each record moves the taskbar bar.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/app_handle.h"
#include "core/errors.h"

namespace tesk::game {

// The four classes of launch log lines; the writer supplies the text's prefix.
enum class LogClass : std::uint8_t {
  Info,     // "l-info"
  Warn,     // "l-warn"
  Error,    // "l-err"
  Command,  // "l-cmd"
};

[[nodiscard]] std::string_view log_class_word(LogClass cls);

// One masked line, as the page sees it.
struct LogLine {
  LogClass cls = LogClass::Info;
  std::string text;

  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// Payloads by "type"; field order is the JSON key order after "type".
struct CheckEvent {  // "check"
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string file;  // last "/" part of the manifest path at hand
  friend bool operator==(const CheckEvent&, const CheckEvent&) = default;
};
struct DownloadEvent {  // "download"
  std::uint32_t percent = 0;
  std::string file;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  friend bool operator==(const DownloadEvent&, const DownloadEvent&) = default;
};
struct PackageEvent {  // "package"
  std::string stage;   // "download" or "extract"
  std::uint32_t percent = 0;
  friend bool operator==(const PackageEvent&, const PackageEvent&) = default;
};
struct StartingEvent {   // "starting"
  bool offline = false;  // from the installed files, without the game manifest
  friend bool operator==(const StartingEvent&, const StartingEvent&) = default;
};
struct RunningEvent {  // "running"
  friend bool operator==(const RunningEvent&, const RunningEvent&) = default;
};
struct ExitedEvent {  // "exited"
  std::optional<std::int32_t> code;
  friend bool operator==(const ExitedEvent&, const ExitedEvent&) = default;
};
struct FailedEvent {  // "failed": the command error laid out flat (code, detail)
  core::CommandError error;
  friend bool operator==(const FailedEvent&, const FailedEvent&) = default;
};
struct LogEvent {  // "log"
  LogClass cls = LogClass::Info;
  std::string text;
  friend bool operator==(const LogEvent&, const LogEvent&) = default;
};

using LaunchEvent = std::variant<CheckEvent, DownloadEvent, PackageEvent, StartingEvent, RunningEvent, ExitedEvent,
                                 FailedEvent, LogEvent>;

// "check", "download", ..., "log".
[[nodiscard]] std::string_view launch_event_type(const LaunchEvent& event);

// The launch shows one bar from 0 to 100 across its phases: check 0-28,
// downloads 28-84, the package 0-74 (download) and 74-100 (extract). Nothing
// for "log", which leaves the bar as it is.
[[nodiscard]] std::optional<core::TaskbarProgress> launch_taskbar_progress(const LaunchEvent& event);

}  // namespace tesk::game
