/*
 * Turns the files and last log lines of a finished game into an optional Crash. The caller runs
 * find_crash_evidence first and passes the paths to assess_crash, which joins files and lines into
 * one text and has classify_crash search it: the pattern tables select a cause, then a line to
 * show as its detail. No state is kept between calls, and a file that cannot be read or listed
 * shrinks the evidence instead of raising an error.
 */
#include "game/monitor/monitor_crash.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <system_error>

#include "core/text.h"
#include "game/folder/directory.h"

namespace tesk::game {

namespace fs = std::filesystem;

namespace {

// A pattern in `selecting` picks the cause from anywhere in the text; `detail` then picks the line
// to show, so the two lists may differ.
struct CausePatterns {
  CrashCause cause;
  std::span<const std::string_view> selecting;
  std::span<const std::string_view> detail;
};

constexpr std::array<std::string_view, 5> kMemoryTooHigh = {
    "Could not reserve enough space", "Invalid maximum heap size", "Invalid initial heap size",
    "Error occurred during initialization of VM", "The specified size exceeds the maximum representable size"};
// Leaves out "Error occurred during initialization of VM": that line selects the cause but does
// not say what was wrong, so a line with the reason is looked for instead.
constexpr std::array<std::string_view, 4> kMemoryTooHighDetail = {"Could not reserve", "Invalid maximum heap",
                                                                  "Invalid initial heap", "exceeds the maximum"};
constexpr std::array<std::string_view, 5> kOutOfMemory = {"OutOfMemoryError", "Java heap space",
                                                          "GC overhead limit exceeded", "Out of Memory Error",
                                                          "Native memory allocation (malloc) failed"};
constexpr std::array<std::string_view, 3> kOutOfMemoryDetail = {"OutOfMemoryError", "Out of Memory",
                                                                "Native memory allocation"};
// The opening bracket ties a driver name to the "[module+offset]" form of a JVM crash log's
// frames; the same name inside a plain path does not match.
constexpr std::array<std::string_view, 15> kGraphics = {"Pixel format not accelerated",
                                                        "No OpenGL context",
                                                        "OpenGLException",
                                                        "LWJGLException",
                                                        "Could not create context",
                                                        "[atio6axx",
                                                        "[atioglxx",
                                                        "[nvoglv",
                                                        "[ig9icd",
                                                        "[ig7icd",
                                                        "[ig8icd",
                                                        "[ig75icd",
                                                        "[ig4icd",
                                                        "[igxelpicd",
                                                        "[amdxc"};
constexpr std::array<std::string_view, 12> kCorruptFiles = {
    "ClassNotFoundException", "NoClassDefFoundError",  "ZipException",         "invalid LOC header",
    "zip END header",         "ClassFormatError",      "NoSuchMethodError",    "NoSuchFieldError",
    "MixinApplyError",        "MixinTransformerError", "UnsatisfiedLinkError", "Could not find or load main class"};
constexpr std::array<std::string_view, 3> kJavaBroken = {
    "java.lang.UnsupportedClassVersionError", "Error: A JNI error has occurred", "Unable to locate a Java Runtime"};
constexpr std::array<std::string_view, 2> kErrorWords = {"Exception", "Error"};
constexpr std::array<std::string_view, 2> kFallbackDetail = {"Exception", "Error:"};

// In table order: the first cause with a pattern in the text wins.
constexpr std::array<CausePatterns, 5> kCauses = {{
    {CrashCause::MemoryTooHigh, kMemoryTooHigh, kMemoryTooHighDetail},
    {CrashCause::OutOfMemory, kOutOfMemory, kOutOfMemoryDetail},
    {CrashCause::Graphics, kGraphics, kGraphics},
    {CrashCause::CorruptFiles, kCorruptFiles, kCorruptFiles},
    {CrashCause::JavaBroken, kJavaBroken, kErrorWords},
}};

bool contains_any(std::string_view text, std::span<const std::string_view> patterns) {
  return std::ranges::any_of(patterns, [&](std::string_view pattern) { return text.find(pattern) != text.npos; });
}

bool starts_with_ends_with(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // The length test keeps prefix and suffix from sharing characters. Nothing is needed between
  // them: "crash-.txt" has 6 + 4 characters and passes.
  return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

// The newest regular file in the folder whose name passes the test and that
// was modified at or after `since`; later entries win ties.
std::optional<fs::path> newest_file(const fs::path& folder, bool (*name_test)(std::string_view),
                                    std::chrono::system_clock::time_point since) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::optional<fs::path> newest;
  std::chrono::system_clock::time_point newest_time;
  for (const auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
    if (error) break;
    const auto& entry = *entries;
    if (!name_test(path_text(entry.path().filename()))) continue;
    // Kept apart from `error`, so one unreadable entry is skipped while the listing goes on.
    std::error_code entry_error;
    if (!entry.is_regular_file(entry_error) || entry_error) continue;
    const auto written = entry.last_write_time(entry_error);
    if (entry_error) continue;
    // File times count on a clock of their own and must be converted before they can be compared
    // with `since`.
    const auto modified =
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written));
    if (modified < since) continue;
    if (!newest || modified >= newest_time) {
      newest = entry.path();
      newest_time = modified;
    }
  }
  return newest;
}

// A cut in the middle of a UTF-8 sequence would make the whole text read as
// the ANSI code page; the torn sequence at the end goes instead.
void drop_torn_utf8_tail(std::string& bytes) {
  // Four bytes is the longest UTF-8 sequence, so a torn one must have its lead byte within that
  // reach.
  const std::size_t look = std::min<std::size_t>(bytes.size(), 4);
  for (std::size_t back = 1; back <= look; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0U) == 0x80U) continue;  // a continuation byte: look further back
    // The lead byte tells the full length. A tail of E2 82 is met at back = 2 with length 3, so
    // both bytes go; E2 82 AC is met at back = 3, is complete and stays.
    const std::size_t length = byte >= 0xF0U ? 4 : byte >= 0xE0U ? 3 : byte >= 0xC0U ? 2 : 1;
    if (length > back) bytes.resize(bytes.size() - back);
    return;
  }
}

// The first bytes of the file as text; empty when it cannot be read.
std::string file_head_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes(kEvidenceFileBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets the end and fail bits but not the bad bit, so its bytes
  // are kept and cut to the count read.
  if (in.bad()) return {};
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // Only a full buffer can have been cut by the limit; a shorter file is left as it ends.
  if (bytes.size() == kEvidenceFileBytes) drop_torn_utf8_tail(bytes);
  return core::decode_text(bytes);
}

std::string_view strip_repeated(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

// Trimmed, without the "ERR " and "OUT " prefixes of game output lines.
std::string_view clean_line(std::string_view line) {
  line = core::trim_unicode_whitespace(line);
  // Repeats go too, but in this order only: "ERR OUT text" becomes "text", while "OUT ERR text"
  // keeps its "ERR ".
  line = strip_repeated(line, "ERR ");
  line = strip_repeated(line, "OUT ");
  return core::trim_unicode_whitespace(line);
}

// Walks the text line by line and returns at the first line with a wanted pattern. The first
// fallback line is remembered on the way and used only once the whole text has been searched.
std::optional<std::string> find_detail(std::string_view text, std::span<const std::string_view> patterns) {
  std::optional<std::string_view> fallback;
  while (true) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto cleaned = clean_line(line);
    if (contains_any(cleaned, patterns)) return core::first_scalars(cleaned, kCrashDetailChars);
    if (!fallback && contains_any(cleaned, kFallbackDetail)) fallback = cleaned;
    // Must come before the next step: on the last line `end` is npos, and npos + 1 wraps to 0,
    // which would remove nothing and loop forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (fallback) return core::first_scalars(*fallback, kCrashDetailChars);
  return std::nullopt;
}

}  // namespace

bool is_crash_report(std::string_view file_name) { return starts_with_ends_with(file_name, "crash-", ".txt"); }

bool is_jvm_crash_log(std::string_view file_name) { return starts_with_ends_with(file_name, "hs_err_pid", ".log"); }

CrashEvidence find_crash_evidence(const fs::path& root, std::chrono::system_clock::time_point since) {
  CrashEvidence evidence;
  evidence.crash_report = newest_file(root / "game" / "crash-reports", is_crash_report, since);
  evidence.jvm_crash_log = newest_file(root, is_jvm_crash_log, since);
  // The game folder is a second choice, not a rival: a log in the root wins even over a newer one
  // there.
  if (!evidence.jvm_crash_log) evidence.jvm_crash_log = newest_file(root / "game", is_jvm_crash_log, since);
  return evidence;
}

std::string crash_evidence_text(const CrashEvidence& evidence, const std::vector<std::string>& log_lines) {
  std::string text;
  // The order matters to find_detail, which takes the first fitting line: the crash report comes
  // before the JVM log, and both before the log lines.
  for (const auto& file : {evidence.crash_report, evidence.jvm_crash_log}) {
    if (!file) continue;
    text += file_head_text(*file);
    text += '\n';
  }
  // With 1000 lines this starts at 600; with 50 the test avoids an unsigned underflow and starts
  // at 0.
  const std::size_t first = log_lines.size() > kEvidenceLogLines ? log_lines.size() - kEvidenceLogLines : 0;
  for (std::size_t i = first; i < log_lines.size(); ++i) {
    if (i > first) text += '\n';
    text += log_lines[i];
  }
  return text;
}

CrashVerdict classify_crash(std::string_view evidence_text) {
  for (const auto& entry : kCauses) {
    if (contains_any(evidence_text, entry.selecting)) return {entry.cause, find_detail(evidence_text, entry.detail)};
  }
  return {CrashCause::Unknown, find_detail(evidence_text, kErrorWords)};
}

std::optional<Crash> assess_crash(std::optional<int> exit_code, const CrashEvidence& evidence,
                                  const std::vector<std::string>& log_lines) {
  // An unknown exit code is not equal to 0, so it counts as a crash even without files. A crash
  // file counts even when the code is 0.
  if (exit_code == 0 && !evidence.crash_report && !evidence.jvm_crash_log) return std::nullopt;
  auto verdict = classify_crash(crash_evidence_text(evidence, log_lines));
  const auto& report = evidence.crash_report ? evidence.crash_report : evidence.jvm_crash_log;
  return Crash{verdict.cause, std::move(verdict.detail),
               report ? std::optional<std::string>(path_text(*report)) : std::nullopt};
}

}  // namespace tesk::game
