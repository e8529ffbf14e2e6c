#pragma once
// Writing the diagnostics archive: deflate level 6, one fixed time stamp
// (1980-01-01 00:00) for every entry, through "<target>.zip.part".

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tesk::update {

struct ReportEntry {
  std::string name;     // folders separated by "/"
  std::string content;  // UTF-8 text
};

// The target with its last extension replaced by "zip.part" ("report" gets ".zip.part").
[[nodiscard]] std::filesystem::path part_path(const std::filesystem::path& target);

// Writes the entries in order; an entry whose name came before is left out,
// so that one odd file never costs the whole report. The error is the text
// of what stopped it; the partial file is gone then, unless only the final
// move failed.
[[nodiscard]] std::expected<void, std::string> write_report_zip(const std::vector<ReportEntry>& entries,
                                                                const std::filesystem::path& target);

}  // namespace tesk::update
