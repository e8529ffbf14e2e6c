#pragma once
// The result of one full check of the game files: counts, the files that are
// not right, what a repair would download and whether the full package is the
// cheaper way. A plain value, copied whole into Core, events and results.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::game {

// The page reads the word; the order is the numbering the rules refer to.
enum class FileState : std::uint8_t {
  Ok,
  Missing,
  ContentMismatch,
  PermissionDenied,
  InUse,
  Unreadable,
  Redirected,
  NotAFile,
};

[[nodiscard]] std::string_view file_state_word(FileState state);
// Missing and ContentMismatch are repairable; permission_denied to not_a_file are not.
[[nodiscard]] bool is_uncheckable(FileState state);

struct CheckIssue {
  std::string path;  // as the manifest writes it
  FileState state = FileState::Ok;
  std::uint64_t size = 0;  // the manifest's

  friend bool operator==(const CheckIssue&, const CheckIssue&) = default;
};

struct CheckReceipt {
  std::string status = "none";  // "present", "none" or "invalid"
  std::optional<std::string> version;
  std::optional<std::string> channel;

  friend bool operator==(const CheckReceipt&, const CheckReceipt&) = default;
};

struct PackageEstimate {
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;

  friend bool operator==(const PackageEstimate&, const PackageEstimate&) = default;
};

struct CheckReport {
  // In memory only: the job's channel key and the folder that was checked.
  std::string channelKey;
  std::filesystem::path gameFolder;

  std::string platform;
  std::optional<std::string> channel;
  std::optional<std::string> version;
  std::string source;
  std::string manifestSha256;
  std::uint64_t checkedAt = 0;  // Unix milliseconds
  CheckReceipt receipt;
  std::uint64_t total = 0;
  std::uint64_t ok = 0;
  std::uint64_t missing = 0;
  std::uint64_t mismatched = 0;
  std::uint64_t uncheckable = 0;
  std::vector<CheckIssue> issues;
  std::uint64_t downloadFiles = 0;
  std::uint64_t downloadBytes = 0;
  std::optional<PackageEstimate> fullPackage;
  bool changesVersion = false;

  friend bool operator==(const CheckReport&, const CheckReport&) = default;
};

// "stable" without a beta account; else "beta:" and the account's UUID without
// "-", lower case. Takes the UUID of the beta client's account.
[[nodiscard]] std::string channel_key(std::optional<std::string_view> beta_account_uuid);

// The report as the page reads it (compact JSON, the two in-memory fields left out).
[[nodiscard]] std::string check_report_json_text(const CheckReport& report);

}  // namespace tesk::game
