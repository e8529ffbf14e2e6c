/*
 * Collects launcher state, settings and excerpts of log files as named text entries, masks tokens
 * and the home path in their contents, and writes them to a zip. build_diagnostics_zip copies the
 * secrets and settings out of the locked stores, report_entries gathers the raw texts, and
 * redact_report_text has to run over each of them before write_report_zip. A source that is
 * missing or unreadable costs its own entry or leaves it empty, and the rest of the report goes
 * on.
 */
#include "update/diagnostics_report.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/core.h"
#include "core/paths.h"
#include "core/text.h"
#include "game/files/check_report.h"
#include "game/fixed_patterns.h"
#include "game/folder/directory.h"
#include "game/launch/launch_json.h"
#include "game/launch/launch_log.h"
#include "game/launch/launch_state.h"
#include "game/repair/repair.h"
#include "game/repair/repair_state.h"
#include "platform/file_part.h"
#include "update/diagnostics_zip.h"
#include "update/update_info.h"

namespace tesk::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProfileMark = "%USERPROFILE%";
constexpr std::size_t kLauncherLogs = 8;
constexpr std::size_t kCrashFiles = 3;

// Token keys the log masks do not see: written as JSON ("accessToken": "...",
// key and value quoted) or in snake_case (access_token=...). One line at most;
// a quoted value keeps its quotes around the mask.
const game::FixedPattern& quoted_or_snake_token() {
  // Group 1 is the key, group 2 the separator with the key's closing quote, group 3 the value's
  // opening quote. `"accessToken": "abc"` becomes `"accessToken": "***"`, and
  // `access_token=abc&x=1` becomes `access_token=***&x=1`. A quoted value without a closing quote
  // is masked up to the end of its line. The pattern is compiled once, on first use.
  static const game::FixedPattern* const pattern = game::compile_fixed_pattern(
      R"re((?i)\b((?:access|refresh|session|client)_?token|session|token)("?[ \t]*[:=][ \t]*)("?))re"
      R"re((?:(?<=")(?:[^"\\\n]|\\.)*(?:"|(?=\n)|$)|[^\s,;\]})&]+))re");
  return *pattern;
}

bool ascii_only(std::string_view text) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
  // the cast.
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string name_text(const fs::path& path) { return core::utf8_lossy(path.filename().string()); }

void add_excerpt(std::vector<ReportEntry>& entries, std::string name, const fs::path& file, std::uint64_t limit,
                 bool from_end) {
  if (auto text = tail_of_file(file, limit, from_end)) entries.push_back({std::move(name), std::move(*text)});
}

// The first candidate that is a regular file, readable or not, as its
// canonical path. A link is followed only to a file inside the game folder:
// the report must not carry a file from elsewhere that a link names.
std::optional<fs::path> first_regular_file(const fs::path& game_folder, const std::vector<fs::path>& candidates) {
  std::error_code error;
  const fs::path folder = fs::canonical(game_folder, error);
  if (error) return std::nullopt;
  for (const auto& candidate : candidates) {
    const fs::path file = fs::canonical(candidate, error);
    if (error || !fs::is_regular_file(file, error)) continue;
    // Compares whole path components after links are resolved on both sides. For the folder
    // /g/tesk, the file /g/tesk/logs/latest.log uses up the folder and has components left, so it
    // is accepted. /g/tesk-old/latest.log differs at the second name and is refused, though a
    // plain text prefix test would accept it.
    const auto [outside, rest] = std::ranges::mismatch(folder, file);
    if (outside == folder.end() && rest != file.end()) return file;
  }
  return std::nullopt;
}

std::string game_files_text(core::Core& core) {
  // game_root takes the settings lock inside the repair lock; never the other way round.
  const auto lines = core.repair->with([&](const game::RepairState& repair) {
    // The report pointers lead into the locked state, so the lines are built inside this call and
    // only the finished text leaves it. The latest report of a repair result takes precedence over
    // the stored one.
    const game::CheckReport* report = repair.report.get();
    if (repair.result && repair.result->latest) report = &*repair.result->latest;
    return game::repair_report_lines(game::game_root(core.config), report,
                                     repair.check_failure ? &*repair.check_failure : nullptr, repair.result.get());
  });
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::vector<ReportEntry> report_entries(core::Core& core, const nlohmann::json& page, const fs::path& game_folder,
                                        const core::Config& settings, const SystemFacts& facts) {
  std::vector<ReportEntry> entries;
  entries.push_back({"summary.txt", summary_text(core, page, game_folder, settings, facts)});
  entries.push_back({"launcher/Config.json", core.config.with([](const core::Config& config) {
                       // A failed serialisation leaves this entry empty instead of ending the
                       // whole export.
                       try {
                         return core::serialize_config_pretty(config);
                       } catch (const std::exception&) {
                         return std::string();
                       }
                     })});
  const auto log_rule = [](std::string_view name) {
    return name.size() >= 4 && (name.ends_with(".log") || name.ends_with(".txt"));
  };
  for (const auto& log : newest_files(core::data_root() / "logs", log_rule, kLauncherLogs))
    add_excerpt(entries, "launcher/" + name_text(log), log, kLogExcerptBytes, true);
  if (auto session = core.launch->with([](const game::LaunchState& launch) { return launch.session; })) {
    std::string json;
    try {
      json = game::session_json(*session).dump(2);
    } catch (const std::exception&) {
    }
    entries.push_back({"launcher/last-game.json", std::move(json)});
  }
  entries.push_back({"launcher/game-files.txt", game_files_text(core)});

  const fs::path inner = game_folder / "game";
  for (const char* name : {"latest.log", "debug.log"}) {
    // The game folder's own logs are tried before those of the inner folder, and the first match
    // wins, so each log name appears once at most.
    if (auto file = first_regular_file(game_folder, {game_folder / "logs" / name, inner / "logs" / name}))
      add_excerpt(entries, std::string("game/") + name, *file, kLogExcerptBytes, true);
  }
  const auto crash_rule = [](std::string_view name) { return name.starts_with("crash-") && name.ends_with(".txt"); };
  // Crash reports keep their beginning when they are too long, whereas the logs above keep their
  // end, where the latest lines are.
  for (const auto& report : newest_files(inner / "crash-reports", crash_rule, kCrashFiles))
    add_excerpt(entries, "game/crash-reports/" + name_text(report), report, kCrashExcerptBytes, false);
  const auto jvm_rule = [](std::string_view name) { return name.starts_with("hs_err_pid") && name.ends_with(".log"); };
  // The limit applies to each folder, so up to six of these files can be added.
  for (const auto& folder : {game_folder, inner})
    for (const auto& log : newest_files(folder, jvm_rule, kCrashFiles))
      add_excerpt(entries, "game/" + name_text(log), log, kCrashExcerptBytes, false);
  return entries;
}

}  // namespace

std::vector<std::string> account_secrets(const accounts::AccountStore& store) {
  std::vector<std::string> secrets;
  // Only tokens of at least 8 bytes are returned. They are later replaced wherever they occur, and
  // a very short one would also hit unrelated text.
  for (const auto& account : store.accounts)
    for (const std::string* token : {&account.accessToken, &account.refreshToken})
      if (token->size() > 7) secrets.push_back(*token);
  return secrets;
}

std::vector<fs::path> newest_files(const fs::path& folder, const std::function<bool(std::string_view)>& rule,
                                   std::size_t count) {
  struct Found {
    fs::path path;
    fs::file_time_type written;
  };
  std::vector<Found> found;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // A folder that doesn't exist or can't be opened gives an empty list, not an error.
  if (error) return {};
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    std::error_code skip;
    // symlink_status looks at the link itself, so links are left out even when they lead to a
    // regular file. `skip` is separate from `error`: a file that vanishes during the scan is
    // passed over without ending it.
    if (!fs::is_regular_file(it->symlink_status(skip)) || skip) continue;
    if (!rule(core::utf8_lossy(it->path().filename().string()))) continue;
    const auto written = fs::last_write_time(it->path(), skip);
    if (skip) continue;
    found.push_back({it->path(), written});
  }
  // Newest first; files with equal times stay in the order the folder listed them.
  std::ranges::stable_sort(found, [](const Found& a, const Found& b) { return a.written > b.written; });
  std::vector<fs::path> paths;
  for (std::size_t i = 0; i < found.size() && i < count; ++i) paths.push_back(std::move(found[i].path));
  return paths;
}

std::optional<std::string> tail_of_file(const fs::path& path, std::uint64_t limit, bool from_end) {
  auto part = platform::read_file_part(path, limit, from_end);
  if (!part) return std::nullopt;
  const std::uint64_t size = part->size;
  std::string text = core::decode_text(part->bytes);
  // The note counts bytes of the file, not of the decoded text. With limit 100 and size 250 the
  // tail begins with "[only the last 100 of 250 bytes]"; a file of exactly 100 bytes gets no note.
  if (size <= limit) return text;
  const std::string numbers = std::to_string(limit) + " of " + std::to_string(size) + " bytes]";
  if (from_end) return "[only the last " + numbers + "\n" + text;
  return text + "\n[only the first " + numbers;
}

std::string replace_user_profile(std::string_view text, std::string_view pattern) {
  // An empty pattern would match at every position without moving forward, and the loop below
  // would not end.
  if (pattern.empty()) return std::string(text);
  // Lowering covers ASCII letters only, so a pattern with other characters is matched byte for
  // byte, case included.
  if (!ascii_only(pattern)) {
    std::string out(text);
    core::replace_all(out, pattern, kProfileMark);
    return out;
  }
  // ASCII lowering keeps the length, so a position found in the lowered copy is valid in the
  // original. For "/Home/Me/log" and "/home/me" the match is at 0, `from` becomes 8 and the result
  // is "%USERPROFILE%/log".
  const std::string lower_text = core::lowered_ascii(text);
  const std::string lower_pattern = core::lowered_ascii(pattern);
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = lower_text.find(lower_pattern, from);
    if (at == std::string::npos) break;
    out.append(text.substr(from, at - from));
    out.append(kProfileMark);
    from = at + pattern.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string redact_report_text(std::string_view text, const std::vector<std::string>& secrets,
                               const std::optional<std::string>& profile) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  // Works line by line and joins with a bare newline, so "a\r\nb\n" comes out as "a\nb": the
  // carriage return and the final newline are dropped.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    if (!first) out += '\n';
    out += game::redact_log_line(line);
    first = false;
    start = end + 1;
  }
  // Should the engine give up, hiding the whole entry is the only safe answer.
  if (!game::replace_matches(quoted_or_snake_token(), "${1}${2}${3}***${3}", out)) out = "***";
  std::vector<std::string> ordered = secrets;
  // Longest first, because one secret may be the start of another. Replacing "abcdefgh" before
  // "abcdefgh123" would leave "***123" in the report.
  std::ranges::stable_sort(ordered, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& secret : ordered)
    if (!secret.empty()) core::replace_all(out, secret, "***");
  if (profile) {
    // The home path can appear as it is, with forward slashes, or with doubled backslashes as JSON
    // writes them: C:\U, C:/U and C:\\U. Without backslashes all three are the same and the later
    // passes repeat the first.
    std::string slashes = *profile;
    std::ranges::replace(slashes, '\\', '/');
    std::string doubled;
    for (const char c : *profile) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
    for (const std::string& pattern : {*profile, slashes, doubled}) out = replace_user_profile(out, pattern);
  }
  return out;
}

std::optional<std::string> profile_pattern(const fs::path& home) {
  std::string text = core::utf8_lossy(home.string());
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  // Measured after the trailing slashes are gone: "/" becomes empty and "/me/" becomes "/me", and
  // both give nothing. So short a pattern would replace parts of unrelated paths.
  if (text.size() < 4) return std::nullopt;
  return text;
}

std::expected<void, std::string> build_diagnostics_zip(core::Core& core, core::AppHandle& app,
                                                       const nlohmann::json& page, const fs::path& target) {
  return build_diagnostics_zip(core, page, target, system_facts(app, game::game_root(core.config)));
}

std::expected<void, std::string> build_diagnostics_zip(core::Core& core, const nlohmann::json& page,
                                                       const fs::path& target, const SystemFacts& facts) {
  // Tokens and settings are copied out, so neither store stays locked while files are read and the
  // zip is written.
  const auto secrets = core.accounts->with([](const accounts::AccountStore& store) { return account_secrets(store); });
  const auto profile = profile_pattern(core::home_dir());
  const fs::path game_folder = game::game_root(core.config);
  const core::Config settings = core.config.with([](const core::Config& config) { return config; });

  auto entries = report_entries(core, page, game_folder, settings, facts);
  // Runs over every entry, the settings and the summary included, so a new source added in
  // report_entries is masked without further work.
  for (auto& entry : entries) entry.content = redact_report_text(entry.content, secrets, profile);
  return write_report_zip(entries, target);
}

}  // namespace tesk::update
