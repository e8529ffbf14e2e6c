#pragma once
// The launcher's change list, fetched from the maker's launcher host on every
// call and turned into clean entries for the page.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "core/errors.h"
#include "update/get_json.h"

namespace tesk::update {

inline constexpr std::string_view kChangelogFailed = "changelog.failed";
inline constexpr std::string_view kChangelogUrl = build_settings::kChangelogDocumentUrl;

struct ChangelogEntry {
  std::string type;  // "add", "fix" or "remove"
  std::string text;  // trimmed, never empty

  friend bool operator==(const ChangelogEntry&, const ChangelogEntry&) = default;
};

// Nothing for a value that is no object or has no usable text.
[[nodiscard]] std::optional<ChangelogEntry> read_changelog_entry(const nlohmann::json& value);

// The entries of a changelog document, in order; "changelog.failed" without
// detail when it is no object with a "changelogs" array.
[[nodiscard]] core::Result<std::vector<ChangelogEntry>> parse_changelog(std::string_view text);

[[nodiscard]] nlohmann::ordered_json serialize_changelog(const std::vector<ChangelogEntry>& entries);

// TESK_CHANGELOG_URL, else the built-in document.
[[nodiscard]] std::string changelog_url();

// The whole command body: fetch (204 gives no entries) and read.
[[nodiscard]] core::Result<std::vector<ChangelogEntry>> fetch_changelog(const RetryPause& pause);

}  // namespace tesk::update
