#pragma once
// A downloaded configuration document becomes a profile of the game client:
// a new "Profile Data", a free name, the file, its index entry and, when asked,
// the active mark. Installing the same document again finds the first copy.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace tesk::community {

struct InstallRequest {
  std::string kind;  // "library", "favorite" or "backup"
  std::string id;
  std::string title;
  bool activate = false;
  std::string fileId;
  std::string recordId;
};

// "private-backup:<id>" for a backup, the configuration's id otherwise, so a
// library and a favourite install of one configuration match.
[[nodiscard]] std::string install_source_id(const InstallRequest& request);

// The "Profile Data" the installed file carries: Icon, Server and Type taken
// from a backup's own data where they are in range, fixed values otherwise.
[[nodiscard]] nlohmann::json new_profile_data(std::string_view kind, const nlohmann::json& document);

// The title without control characters, trimmed, at most 72 characters ("Tesk"
// when nothing is left), numbered " (2)" ... " (999)" while "Default" or a known
// profile already has that name (ASCII letters compared without case).
[[nodiscard]] std::string free_profile_name(std::string_view title, const nlohmann::json& known_profiles);

// Steps after the download: checks the ids and the document, then writes under
// the index lock. Answers {"name", "profiles"}.
[[nodiscard]] core::Result<nlohmann::ordered_json> install_document(const std::filesystem::path& game_root,
                                                                    const InstallRequest& request,
                                                                    std::string_view body, std::mutex& index_lock);

}  // namespace tesk::community
