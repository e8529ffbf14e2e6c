/*
 * Fetches the change list, keeps the entries with usable text and writes entries back out as JSON.
 * fetch_changelog passes the body to parse_changelog, which sends each array element through
 * read_changelog_entry. A bad element is merely left out, while a document of the wrong shape
 * fails the whole call.
 */
#include "update/changelog.h"

#include "core/json_body.h"
#include "core/paths.h"
#include "core/text.h"

namespace tesk::update {

std::optional<ChangelogEntry> read_changelog_entry(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto text = value.find("text");
  if (text == value.end() || !text->is_string()) return std::nullopt;
  const std::string trimmed(core::trim_unicode_whitespace(text->get_ref<const std::string&>()));
  if (trimmed.empty()) return std::nullopt;
  // 0 becomes "add" and 2 becomes "remove". Everything else stays "fix": a missing type, 1, 7, a
  // negative number or a string.
  std::string type = "fix";
  if (const auto kind = value.find("type"); kind != value.end() && kind->is_number_unsigned()) {
    const auto number = kind->get<std::uint64_t>();
    if (number == 0) type = "add";
    if (number == 2) type = "remove";
  }
  return ChangelogEntry{std::move(type), trimmed};
}

core::Result<std::vector<ChangelogEntry>> parse_changelog(std::string_view text) {
  const auto document = core::parse_json_body(text);
  if (!document.is_object()) return std::unexpected(core::error_key(kChangelogFailed));
  const auto list = document.find("changelogs");
  if (list == document.end() || !list->is_array()) return std::unexpected(core::error_key(kChangelogFailed));
  std::vector<ChangelogEntry> entries;
  for (const auto& value : *list)
    if (auto entry = read_changelog_entry(value)) entries.push_back(std::move(*entry));
  return entries;
}

nlohmann::ordered_json serialize_changelog(const std::vector<ChangelogEntry>& entries) {
  // Starts as an array, so an empty list is written as [] and not as null.
  auto out = nlohmann::ordered_json::array();
  for (const auto& entry : entries) out.push_back({{"type", entry.type}, {"text", entry.text}});
  return out;
}

std::string changelog_url() { return core::env_path("TESK_CHANGELOG_URL").value_or(std::string(kChangelogUrl)); }

core::Result<std::vector<ChangelogEntry>> fetch_changelog(const RetryPause& pause) {
  auto body = get_json(changelog_url(), kChangelogFailed, pause);
  if (!body) return std::unexpected(std::move(body.error()));
  // The request succeeded but brought no document, which counts as an empty list and not as a
  // failure.
  if (!*body) return std::vector<ChangelogEntry>{};
  return parse_changelog(**body);
}

}  // namespace tesk::update
