/*
 * Gives the check report its outward form: words for file states, a key for the channel, and JSON.
 * The JSON text is built in two steps, first an ordered object and then its dump, so the fields
 * keep the order written here. State words and the uncheckable test both depend on the numeric
 * order of FileState.
 */
#include "game/files/check_report.h"

#include <array>

#include "core/ascii.h"
#include "game/files/check_report_json.h"

namespace tesk::game {
namespace {

// Indexed by the value of FileState, so a new or moved enumerator needs the same change here. A
// value past the end makes at() throw.
constexpr std::array<std::string_view, 8> kStateWords = {
    "ok", "missing", "content_mismatch", "permission_denied", "in_use", "unreadable", "redirected", "not_a_file",
};

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string_view file_state_word(FileState state) { return kStateWords.at(static_cast<std::size_t>(state)); }

// Holds only while every state from PermissionDenied on means that the file could not be judged; a
// repairable state has to be placed before it.
bool is_uncheckable(FileState state) { return state >= FileState::PermissionDenied; }

// Dashes and letter case do not matter: "AB-12" and "ab12" both give "beta:ab12", so one account
// has one key however its UUID is written.
std::string channel_key(std::optional<std::string_view> beta_account_uuid) {
  if (!beta_account_uuid) return "stable";
  std::string key = "beta:";
  for (const char c : *beta_account_uuid) {
    if (c == '-') continue;
    key.push_back(core::to_lower_ascii(c));
  }
  return key;
}

// Absent values are written as null rather than left out, so the set of keys is constant.
// gameFolder is not among them.
nlohmann::ordered_json check_report_json(const CheckReport& report) {
  using nlohmann::ordered_json;
  ordered_json issues = ordered_json::array();
  for (const auto& issue : report.issues)
    issues.push_back({{"path", issue.path}, {"state", file_state_word(issue.state)}, {"size", issue.size}});
  ordered_json package = nullptr;
  if (report.fullPackage)
    package = {
        {"url", report.fullPackage->url}, {"sha256", report.fullPackage->sha256}, {"size", report.fullPackage->size}};
  return {
      {"platform", report.platform},
      {"channel", optional_text(report.channel)},
      {"version", optional_text(report.version)},
      {"source", report.source},
      {"manifestSha256", report.manifestSha256},
      {"checkedAt", report.checkedAt},
      {"receipt",
       {{"status", report.receipt.status},
        {"version", optional_text(report.receipt.version)},
        {"channel", optional_text(report.receipt.channel)}}},
      {"total", report.total},
      {"ok", report.ok},
      {"missing", report.missing},
      {"mismatched", report.mismatched},
      {"uncheckable", report.uncheckable},
      {"issues", std::move(issues)},
      {"downloadFiles", report.downloadFiles},
      {"downloadBytes", report.downloadBytes},
      {"fullPackage", std::move(package)},
      {"changesVersion", report.changesVersion},
  };
}

std::string check_report_json_text(const CheckReport& report) {
  // An indent of -1 gives a single line. Bytes that are not valid UTF-8, possible in a path,
  // become the replacement character; the default handler would throw.
  return check_report_json(report).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tesk::game
