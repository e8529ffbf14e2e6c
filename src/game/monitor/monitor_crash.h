#pragma once
// What a finished game left behind, and what it says about a crash: the
// crash report and the JVM crash log written during the session, the evidence
// text made of them and the last log lines, and the cause and detail line
// found in it by fixed text patterns.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/monitor/session.h"

namespace tesk::game {

inline constexpr std::size_t kEvidenceFileBytes = 98'304;
inline constexpr std::size_t kEvidenceLogLines = 400;
inline constexpr std::size_t kCrashDetailChars = 240;

// "crash-*.txt" and "hs_err_pid*.log", case-sensitive.
[[nodiscard]] bool is_crash_report(std::string_view file_name);
[[nodiscard]] bool is_jvm_crash_log(std::string_view file_name);

struct CrashEvidence {
  std::optional<std::filesystem::path> crash_report;   // in game/crash-reports
  std::optional<std::filesystem::path> jvm_crash_log;  // in the root, else in game

  friend bool operator==(const CrashEvidence&, const CrashEvidence&) = default;
};

// The files modified at or after `since`, the newest of each kind (on equal
// times the one listed later). Folders that cannot be listed and entries whose
// time cannot be read are skipped.
[[nodiscard]] CrashEvidence find_crash_evidence(const std::filesystem::path& root,
                                                std::chrono::system_clock::time_point since);

// The first 98,304 bytes of each file found, each followed by a line feed (an
// unreadable file gives the line feed alone), then the last 400 log lines
// joined with line feeds.
[[nodiscard]] std::string crash_evidence_text(const CrashEvidence& evidence, const std::vector<std::string>& log_lines);

struct CrashVerdict {
  CrashCause cause = CrashCause::Unknown;
  std::optional<std::string> detail;  // at most 240 characters

  friend bool operator==(const CrashVerdict&, const CrashVerdict&) = default;
};

// The first cause, in table order, one of whose patterns occurs in the text,
// and the first cleaned line that shows one of that cause's detail patterns
// (else the first that names an "Exception" or an "Error:").
[[nodiscard]] CrashVerdict classify_crash(std::string_view evidence_text);

// Nothing when the game ended with code 0 and left no crash file; otherwise
// the classified crash with the report's path (else the JVM crash log's).
[[nodiscard]] std::optional<Crash> assess_crash(std::optional<int> exit_code, const CrashEvidence& evidence,
                                                const std::vector<std::string>& log_lines);

}  // namespace tesk::game
