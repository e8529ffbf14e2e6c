/*
 * Turns gathered machine facts, launcher settings and the page's own JSON into the plain text of
 * the summary. The facts arrive ready-made in one struct, so summary_text asks the system for
 * little itself and can be run with chosen values. It builds a list of lines in a fixed order,
 * with small helpers each producing one, and joins them at the end. Helpers that read shared state
 * do so inside a with() callback and hand back an owned string, so nothing points into the store
 * or the launch state afterwards.
 */
#include "update/diagnostics_summary.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "accounts/store.h"
#include "core/ascii.h"
#include "core/core.h"
#include "core/memory_advice.h"
#include "core/text.h"
#include "game/folder/directory.h"
#include "game/install/receipt.h"
#include "game/launch/launch_state.h"
#include "platform/graphics.h"
#include "platform/memory.h"
#include "platform/system_version.h"
#include "update/update_info.h"

namespace tesk::update {
namespace {

// Bounds on what the page can add: at most 24 members, names of 32 characters and values of 200,
// however large the JSON it sends.
constexpr std::size_t kPageMembers = 24;
constexpr std::size_t kPageKeyChars = 32;
constexpr std::size_t kPageValueChars = 200;

// Divides by 2^30, so 1610612736 bytes read as "1.5 GB".
std::string gib_text(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / static_cast<double>(1ULL << 30));
  return text;
}

// A missing version or channel becomes "?" on its own, so a manifest with 340 files and no channel
// might read "1.2 (?), 340 files".
std::string installed_line(const std::filesystem::path& game_folder) {
  const auto manifest = game::read_installed_manifest(game_folder);
  if (!manifest) return "nothing installed yet";
  return manifest->version.value_or("?") + " (" + manifest->channel.value_or("?") + "), " +
         std::to_string(manifest->files.size()) + " files";
}

// Only account kinds and their number are written, never names or tokens. With no accounts the
// brackets stay empty: "Accounts: 0 [], current none", provided no current account is found.
std::string accounts_line(core::Core& core) {
  return core.accounts->with([](const accounts::AccountStore& store) {
    std::string kinds;
    for (const auto& account : store.accounts) {
      if (!kinds.empty()) kinds += ", ";
      kinds += accounts::account_kind_display(account.kind);
    }
    const auto* current = accounts::current_account(store);
    return "Accounts: " + std::to_string(store.accounts.size()) + " [" + kinds + "], current " +
           (current ? std::string(accounts::account_kind_display(current->kind)) : std::string("none"));
  });
}

std::string window_line(const core::Config& settings) {
  if (settings.fullscreen) return "Game window: fullscreen";
  // A width of zero or less means no size was chosen; the height is not looked at in that case.
  if (settings.windowWidth <= 0) return "Game window: the game's own size";
  return "Game window: " + std::to_string(settings.windowWidth) + "x" + std::to_string(settings.windowHeight);
}

// Gives nothing when no session is recorded, and the summary then has no such line. A session of
// 312 s with exit code 1 and no crash reads "Last game: 312 s, exit code Some(1), crash None".
std::optional<std::string> last_game_line(core::Core& core) {
  return core.launch->with([](const game::LaunchState& launch) -> std::optional<std::string> {
    if (!launch.session) return std::nullopt;
    const auto& session = *launch.session;
    const std::string code = session.code ? "Some(" + std::to_string(*session.code) + ")" : "None";
    const std::string crash =
        session.crash ? "Some(\"" + std::string(game::crash_cause_word(session.crash->cause)) + "\")" : "None";
    return "Last game: " + std::to_string(session.seconds) + " s, exit code " + code + ", crash " + crash;
  });
}

}  // namespace

SystemFacts system_facts(core::AppHandle& app, const std::filesystem::path& game_folder) {
  // The values fill SystemFacts by position and must keep the order of its fields. Physical memory
  // and free space share a type there, so swapping them would still compile and give wrong
  // figures.
  return {std::chrono::system_clock::now(),  platform::system_version_text(),    app.web_engine_version(),
          platform::total_physical_memory(), game::available_space(game_folder), std::thread::hardware_concurrency(),
          platform::graphics_adapter_text()};
}

std::string utc_stamp_text(std::chrono::system_clock::time_point now) {
  const auto seconds =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions: 124, 2 and 5 at 09:07 become
  // "20240305-0907".
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                parts.tm_hour, parts.tm_min);
  return text;
}

std::optional<std::string> page_line(const std::string& key, const nlohmann::json& value) {
  std::string text;
  if (value.is_boolean()) {
    text = value.get<bool>() ? "true" : "false";
  } else if (value.is_number()) {
    text = value.dump();
  } else if (value.is_string()) {
    text = value.get<std::string>();
  } else {
    return std::nullopt;
  }
  std::string name;
  for (const char c : key) {
    // Only ASCII letters and digits are kept and counted, so "gpu-name_1" becomes "gpuname1" and a
    // key can't bring in a colon or a line break.
    if (name.size() == kPageKeyChars) break;
    if (core::is_ascii_alnum(c)) name.push_back(c);
  }
  std::string kept;
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < text.size() && count < kPageValueChars;) {
    const auto scalar = core::next_utf8_scalar(text, offset);
    // Control characters are dropped without counting towards the limit. That includes line feeds,
    // so a value stays on its one line and can't imitate another line of the summary.
    if (!core::is_control(scalar.value)) {
      core::append_utf8(kept, scalar.value);
      ++count;
    }
    // The offset moves in bytes while count moves in characters: "é" advances it by two and counts
    // once, so the cut never splits a character.
    offset += scalar.length;
  }
  return "  " + name + ": " + kept;
}

std::string summary_text(core::Core& core, const nlohmann::json& page, const std::filesystem::path& game_folder,
                         const core::Config& settings, const SystemFacts& facts) {
  std::vector<std::string> lines;
  lines.push_back("Tesk Launcher " + std::string(kCurrentVersion) + " (" + std::string(kPlatform) + ")");
  lines.push_back("Made (UTC): " + utc_stamp_text(facts.now));
  lines.push_back("System: " + facts.system);
  lines.push_back("WebKitGTK: " + facts.web_engine.value_or("?"));
  // Zero bytes is treated like an unknown size: the line shows "?" and the recommendation is asked
  // for with no figure instead of with 0.
  const bool memory_known = facts.memory && *facts.memory > 0;
  lines.push_back("Memory: " + (memory_known ? gib_text(*facts.memory) : std::string("?")) +
                  " in all, recommended for the game " +
                  std::to_string(core::recommended_game_memory_gb(memory_known ? facts.memory : std::nullopt)) +
                  " GB, chosen " + std::to_string(settings.memoryGb) + " GB");
  lines.push_back("Game folder: " + core::utf8_lossy(game_folder.string()));
  lines.push_back("Free space there: " + (facts.free_space ? gib_text(*facts.free_space) : std::string("?")));
  lines.push_back("Installed game: " + installed_line(game_folder));
  lines.push_back(accounts_line(core));
  lines.push_back(window_line(settings));
  lines.push_back("Extra Java options: " + (settings.jvmArgs.empty() ? std::string("none") : settings.jvmArgs));
  lines.push_back("Page:");
  if (page.is_object()) {
    // A copy, because the page is const and members are replaced below. It must stay unchanged
    // once the pointers in members have been taken.
    nlohmann::json known = page;
    known.erase("gpuVendor");
    // With no adapter text the member is removed, so the web view's own answer never stands in for
    // the missing fact.
    if (facts.graphics.empty())
      known.erase("gpu");
    else
      known["gpu"] = facts.graphics;
    if (facts.processors > 0)
      known["cores"] = facts.processors;
    else
      known.erase("cores");
    std::vector<std::pair<std::string, const nlohmann::json*>> members;
    for (auto it = known.begin(); it != known.end(); ++it) members.emplace_back(it.key(), &it.value());
    std::ranges::sort(members, {}, &std::pair<std::string, const nlohmann::json*>::first);
    // The cut comes after sorting by key, so the same members survive each time. It also comes
    // before page_line skips nulls, arrays and objects: of 30 members, 24 are kept, and if 2 of
    // those are null, 22 lines appear.
    if (members.size() > kPageMembers) members.resize(kPageMembers);
    for (const auto& [key, value] : members)
      if (auto line = page_line(key, *value)) lines.push_back(std::move(*line));
  }
  if (auto last = last_game_line(core)) lines.push_back(std::move(*last));

  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace tesk::update
