#pragma once
// The diagnostics report: one ZIP of the summary, the launcher's settings and
// logs, the last game, the game-files report and the game's logs and crash
// files, every entry redacted (log patterns, stored tokens, the home folder).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/store.h"
#include "update/diagnostics_summary.h"

namespace tesk::core {
struct Core;
}

namespace tesk::update {

inline constexpr std::uint64_t kLogExcerptBytes = 2097152;
inline constexpr std::uint64_t kCrashExcerptBytes = 524288;

// The access and refresh tokens longer than 7 bytes, in store order.
[[nodiscard]] std::vector<std::string> account_secrets(const accounts::AccountStore& store);

// The regular files (no links) of the folder whose names meet the rule,
// newest first (listing order for equal times), at most count.
[[nodiscard]] std::vector<std::filesystem::path> newest_files(const std::filesystem::path& folder,
                                                              const std::function<bool(std::string_view)>& rule,
                                                              std::size_t count);

// At most limit bytes of the file, from its end or its start, decoded as
// text, with a marker saying what was cut; nothing when it cannot be read or
// is no regular file (a link to one is not followed).
[[nodiscard]] std::optional<std::string> tail_of_file(const std::filesystem::path& path, std::uint64_t limit,
                                                      bool from_end);

// Every occurrence of the pattern replaced by "%USERPROFILE%"; an ASCII
// pattern is matched without regard to ASCII case.
[[nodiscard]] std::string replace_user_profile(std::string_view text, std::string_view pattern);

// Line-wise log redaction, LF line ends without a final one, token keys
// written as JSON or in snake_case, then the secrets (longest first) as "***",
// then the home folder.
[[nodiscard]] std::string redact_report_text(std::string_view text, const std::vector<std::string>& secrets,
                                             const std::optional<std::string>& profile);

// The home folder as the report masks it: without trailing separators, and
// nothing when that leaves fewer than 4 bytes.
[[nodiscard]] std::optional<std::string> profile_pattern(const std::filesystem::path& home);

// Writes the whole report to target (through "<target>.zip.part"). The error
// is the text of what stopped it.
[[nodiscard]] std::expected<void, std::string> build_diagnostics_zip(core::Core& core, core::AppHandle& app,
                                                                     const nlohmann::json& page,
                                                                     const std::filesystem::path& target);
[[nodiscard]] std::expected<void, std::string> build_diagnostics_zip(core::Core& core, const nlohmann::json& page,
                                                                     const std::filesystem::path& target,
                                                                     const SystemFacts& facts);

}  // namespace tesk::update
