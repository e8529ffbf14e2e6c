/*
 * Puts one resource pack, or none, in use by rewriting two lines of options.txt. use_pack first
 * reads the pack's own pack.mcmeta to learn whether it is compatible, then takes the file's lock
 * and holds it over the read, rewrite_pack_lines and the atomic write. Were the lock released
 * between read and write, a change saved by another holder would be lost. rewrite_pack_lines works
 * on text alone and touches no file.
 */
#include "content/packs/pack_options.h"

#include <system_error>

#include "content/packs/pack_list.h"
#include "content/packs/pack_source.h"
#include "content/packs/pack_text.h"
#include "core/files.h"
#include "core/try.h"

namespace tesk::content::packs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPacksKey = "resourcePacks:";
constexpr std::string_view kIncompatibleKey = "incompatibleResourcePacks:";
constexpr std::uint64_t kCompatibleFormat = 1;

// Compatible only when pack.mcmeta says format 1; unreadable JSON is incompatible.
core::Result<bool> pack_is_compatible(const fs::path& working, const std::string& name) {
  auto path = TESK_TRY(resolve_pack_path(working, name));
  const auto source = open_pack_source(path);
  if (!source) return std::unexpected(core::error_key("packs.unreadable"));
  const auto bytes = read_pack_file(*source, "pack.mcmeta", kMaxMcmetaBytes);
  if (!bytes) return std::unexpected(core::error_key("packs.unreadable"));
  const auto value = parse_pack_json(strip_utf8_bom(*bytes));
  // An empty optional never equals 1, so a missing or negative format is incompatible as well.
  return value && pack_format_of(*value) == kCompatibleFormat;
}

}  // namespace

std::string rewrite_pack_lines(std::string_view old_bytes, const std::vector<std::string>& packs,
                               const std::vector<std::string>& incompatible) {
  const auto split = split_text_lines(old_bytes);
  const std::string packs_line = std::string(kPacksKey) + pack_list_json(packs);
  const std::string incompatible_line = std::string(kIncompatibleKey) + pack_list_json(incompatible);
  // Each line written gets this one ending, including a last line that had none.
  const std::string_view ending = split.crlf ? "\r\n" : "\n";
  std::string out;
  out.reserve(old_bytes.size() + packs_line.size() + incompatible_line.size() + 4);
  bool wrote_packs = false;
  bool wrote_incompatible = false;
  for (const auto line : split.lines) {
    // Each line with the key is replaced where it stands, so repeated lines end up equal and it
    // does not matter which one a reader takes.
    if (line.starts_with(kPacksKey)) {
      out += packs_line;
      wrote_packs = true;
    } else if (line.starts_with(kIncompatibleKey)) {
      out += incompatible_line;
      wrote_incompatible = true;
    } else {
      out += line;
    }
    out += ending;
  }
  // A key that was not found is appended; from empty old bytes the result is just these two lines.
  if (!wrote_packs) (out += packs_line) += ending;
  if (!wrote_incompatible) (out += incompatible_line) += ending;
  return out;
}

core::Result<void> use_pack(core::FileLocks& locks, const fs::path& working, const std::optional<std::string>& pack) {
  std::vector<std::string> packs;
  std::vector<std::string> incompatible;
  if (pack) {
    const auto compatible = TESK_TRY(pack_is_compatible(working, *pack));
    packs.push_back(*pack);
    // An incompatible pack stands in both lists. Without a pack both are written empty.
    if (!compatible) incompatible.push_back(*pack);
  }
  const fs::path options = options_path(working);
  const auto held = locks.hold(options);
  std::string old_bytes;
  // A missing file counts as empty and is created by the write. Any other read error must stop
  // here, because writing from empty text would wipe all other settings.
  if (auto read = core::read_file(options)) {
    old_bytes = std::move(*read);
  } else if (read.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(core::error_io("packs.saveFailed", read.error()));
  }
  if (auto written = core::write_atomic(options, rewrite_pack_lines(old_bytes, packs, incompatible)); !written)
    return std::unexpected(core::error_io("packs.saveFailed", written.error()));
  return {};
}

}  // namespace tesk::content::packs
