#pragma once
// "summary.txt" of the diagnostics report: the machine, the settings, the game
// folder, the accounts, the page's environment and the last game.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app_handle.h"
#include "core/config.h"

namespace tesk::core {
struct Core;
}

namespace tesk::update {

// What the summary reads from the system, gathered once per report.
struct SystemFacts {
  std::chrono::system_clock::time_point now;
  std::string system;                       // the "System: " value
  std::optional<std::string> web_engine;    // WebKitGTK's version
  std::optional<std::uint64_t> memory;      // physical memory in bytes
  std::optional<std::uint64_t> free_space;  // on the game folder's volume
  unsigned processors = 0;                  // logical processors; 0 when unknown
  std::string graphics;                     // the adapter as the kernel lists it
};

// The facts of this machine now; the free space of the game folder.
[[nodiscard]] SystemFacts system_facts(core::AppHandle& app, const std::filesystem::path& game_folder);

// YYYYMMDD-HHMM in UTC; a time before 1970 counts as 1970-01-01 00:00.
[[nodiscard]] std::string utc_stamp_text(std::chrono::system_clock::time_point now);

// "  key: value" for one page member; nothing for null, arrays and objects.
[[nodiscard]] std::optional<std::string> page_line(const std::string& key, const nlohmann::json& value);

// The whole summary, lines joined with "\n", no final line feed. Takes the
// account lock and then the launch lock, one at a time. The page's processor
// count and graphics adapter are the web view's masked answers: the facts
// stand in their place ("gpuVendor" goes, the adapter text names it).
[[nodiscard]] std::string summary_text(core::Core& core, const nlohmann::json& page,
                                       const std::filesystem::path& game_folder, const core::Config& settings,
                                       const SystemFacts& facts);

}  // namespace tesk::update
