// The plain-text game-files summary for error reports: what the launcher last
// learned about the game folder, the last check failure and the last repair,
// with the folder, the home folder, other full paths, the user's name and
// tokens masked. PCRE2 in 8-bit mode without UTF gives the ASCII meaning of
// (?i), \b and \s that the path masks are written for.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/paths.h"
#include "core/text.h"
#include "game/files/manifest.h"
#include "game/fixed_patterns.h"
#include "game/folder/directory.h"
#include "game/launch/launch_log.h"
#include "game/repair/repair.h"

namespace tesk::game {
namespace {

constexpr std::size_t kMaxListedLines = 200;

// "betaDenied" -> "BetaDenied".
std::string capitalized(std::string_view word) {
  std::string out(word);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::string_view file_state_name(FileState state) {
  static constexpr std::array<std::string_view, 8> names = {
      "Ok", "Missing", "ContentMismatch", "PermissionDenied", "InUse", "Unreadable", "Redirected", "NotAFile"};
  return names[static_cast<std::size_t>(state)];
}

std::string kind_name(FailureKind kind) { return capitalized(failure_kind_word(kind)); }

std::string text_or_none(const std::optional<std::string>& text) { return text ? *text : "none"; }

std::string flag(bool value) { return value ? "true" : "false"; }

// The kind of a stored check failure, read back from its "repair.failure.<kind>" key.
std::string check_failure_name(const core::CommandError& failure) {
  constexpr std::string_view prefix = "repair.failure.";
  std::string_view code = failure.code;
  if (code.starts_with(prefix)) code.remove_prefix(prefix.size());
  const auto kind = failure_kind_from_word(code);
  return kind_name(kind ? *kind : FailureKind::Unknown);
}

void add_report_lines(std::vector<std::string>& lines, const CheckReport& report) {
  lines.push_back("manifest: version=" + text_or_none(report.version) + " channel=" + text_or_none(report.channel) +
                  " platform=" + report.platform + " source=" + report.source + " sha256=" + report.manifestSha256);
  lines.push_back("receipt: " + report.receipt.status + " version=" + text_or_none(report.receipt.version) +
                  " channel=" + text_or_none(report.receipt.channel));
  lines.push_back("files: total=" + std::to_string(report.total) + " ok=" + std::to_string(report.ok) +
                  " missing=" + std::to_string(report.missing) + " mismatch=" + std::to_string(report.mismatched) +
                  " uncheckable=" + std::to_string(report.uncheckable));
  lines.push_back("estimated download: files=" + std::to_string(report.downloadFiles) + " bytes=" +
                  std::to_string(report.downloadBytes) + " fullPackage=" + flag(report.fullPackage.has_value()));
  const std::size_t shown = std::min(report.issues.size(), kMaxListedLines);
  for (std::size_t i = 0; i < shown; ++i)
    lines.push_back(std::string(file_state_name(report.issues[i].state)) + " " + report.issues[i].path);
  if (report.issues.size() > kMaxListedLines)
    lines.push_back("... and " + std::to_string(report.issues.size() - kMaxListedLines) + " more files");
}

void add_result_lines(std::vector<std::string>& lines, const RepairResult& result) {
  lines.push_back("repair: outcome=" + capitalized(repair_outcome_word(result.outcome)) +
                  " change=" + text_or_none(result.planChange) +
                  " failure=" + (result.failure ? kind_name(*result.failure) : "none") +
                  " repaired=" + std::to_string(result.repaired) + " skipped=" + std::to_string(result.skipped) +
                  " notAttempted=" + std::to_string(result.notAttempted) + " receiptWritten=" +
                  flag(result.receiptWritten) + " receiptDeferred=" + flag(result.receiptDeferred));
  const std::size_t shown = std::min(result.failures.size(), kMaxListedLines);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& failure = result.failures[i];
    lines.push_back(kind_name(failure.failure) + " " + (failure.path.empty() ? "-" : failure.path) + " (" +
                    failure.detail + ")");
  }
}

// Full paths that name no folder masked before: a drive path, and an
// absolute path that starts a word (so URLs and relative paths stay).
const std::array<const FixedPattern*, 2>& path_patterns() {
  static const std::array<const FixedPattern*, 2> compiled = {
      compile_fixed_pattern(R"re((?i)\b[A-Z]:[\\/][^\s"']*)re"),
      compile_fixed_pattern(R"re((?<![^\s"'(=])/[^\s"']*)re"),
  };
  return compiled;
}

struct Masks {
  std::string game;
  std::string home;
  std::string user;
};

Masks masks_for(const std::filesystem::path& game_folder) {
  Masks masks;
  masks.game = path_text(game_folder);
  if (auto home = path_text(core::home_dir()); home.size() > 3) masks.home = std::move(home);
  // USER is where this system keeps the name that USERNAME holds elsewhere.
  auto user = core::env_path("USERNAME");
  if (!user) user = core::env_path("USER");
  if (user && user->size() > 2) masks.user = std::move(*user);
  return masks;
}

std::string masked(std::string line, const Masks& masks) {
  core::replace_all(line, masks.game, "<game>");
  core::replace_all(line, masks.home, "<home>");
  for (const FixedPattern* pattern : path_patterns()) (void)replace_matches(*pattern, "<path>", line);
  core::replace_all(line, masks.user, "<user>");
  return redact_log_line(line);
}

}  // namespace

std::vector<std::string> repair_report_lines(const std::filesystem::path& game_folder, const CheckReport* report,
                                             const core::CommandError* check_failure, const RepairResult* last_result) {
  std::vector<std::string> lines = {
      "Tesk Launcher game file report",
      "launcher=" + std::string(kManifestLauncherVersion) + " platform=" + std::string(kManifestPlatform)};
  if (check_failure)
    lines.push_back("check failed: " + check_failure_name(*check_failure) + " (" + check_failure->detail.value_or("") +
                    ")");
  if (report) add_report_lines(lines, *report);
  if (last_result) add_result_lines(lines, *last_result);

  const Masks masks = masks_for(game_folder);
  for (auto& line : lines) line = masked(std::move(line), masks);
  return lines;
}

}  // namespace tesk::game
