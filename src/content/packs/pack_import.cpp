/*
 * Decides from an archive's entry names whether it is a resource pack or a shader pack and saves
 * its bytes, still packed, in the matching folder. import_pack checks the size, opens and
 * classifies the archive, and only then creates the folder, so a refused archive leaves nothing on
 * disk. The file name is cleaned by pack_file_stem and then numbered until it is free or already
 * holds the same bytes. That search and the write share one hold of the folder's lock.
 */
#include "content/packs/pack_import.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <system_error>

#include "content/packs/pack_source.h"
#include "core/ascii.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/process.h"

namespace tesk::content::packs {
namespace {

namespace fs = std::filesystem;

// Archives may use either slash: "\shaders\a.fsh" becomes "shaders/a.fsh". A name made only of
// slashes becomes empty.
std::string normalised_entry_name(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  const auto first = name.find_first_not_of('/');
  return first == std::string::npos ? std::string() : name.substr(first);
}

bool is_pack_root(std::string_view lowered) { return lowered == "pack.mcmeta" || lowered.starts_with("shaders/"); }

// Besides control characters these are the characters Windows does not allow in file names.
bool forbidden_in_stem(char32_t c) {
  if (core::is_control(c)) return true;
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' || c == '*';
}

std::string trimmed(std::string_view text) { return std::string(core::trim_unicode_whitespace(text)); }

bool ends_in_zip_ascii(std::string_view text) {
  return text.size() >= 4 && core::lowered_ascii(text.substr(text.size() - 4)) == ".zip";
}

enum class Candidate { Free, Same, Taken };
// A different size settles Taken without reading the file; only a file of equal size is read and
// compared. A file whose size or content cannot be read counts as Taken, so it is not overwritten.
Candidate look_at(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  const auto status = fs::status(path, error);
  if (error || !fs::exists(status)) return Candidate::Free;
  const auto size = fs::file_size(path, error);
  if (error || size != bytes.size()) return Candidate::Taken;
  const auto content = core::read_file_at_most(path, bytes.size());
  return content && *content == bytes ? Candidate::Same : Candidate::Taken;
}

}  // namespace

core::Result<PackKind> classify_pack_archive(const std::vector<std::string>& entry_names) {
  std::vector<std::string> lowered;
  lowered.reserve(entry_names.size());
  for (const auto& name : entry_names) lowered.push_back(core::lowered_ascii(normalised_entry_name(name)));
  // Checked before shaders, so an archive with both at its root is a resource pack. The match
  // ignores ASCII case.
  if (std::find(lowered.begin(), lowered.end(), "pack.mcmeta") != lowered.end()) return PackKind::ResourcePack;
  if (std::any_of(lowered.begin(), lowered.end(), [](const std::string& n) { return n.starts_with("shaders/"); }))
    return PackKind::ShaderPack;
  if (lowered.empty()) return std::unexpected(core::error_key("pack.invalid"));
  std::set<std::string> tops;
  bool pack_below = false;
  // Looks for a pack wrapped in one folder: "My/pack.mcmeta" gives the top "My" and the rest
  // "pack.mcmeta", hence "pack.nested". With a second top folder the answer is "pack.invalid".
  // Files beside the folder have no slash and are not counted.
  for (std::size_t at = 0; at < entry_names.size(); ++at) {
    const std::string name = normalised_entry_name(entry_names[at]);
    const auto slash = name.find('/');
    if (slash == std::string::npos) continue;
    tops.insert(name.substr(0, slash));
    // Lowering ASCII letters keeps the length, so the slash found in the original name marks the
    // same place in the lowered one.
    if (is_pack_root(lowered[at].substr(slash + 1))) pack_below = true;
  }
  if (tops.size() == 1 && pack_below) return std::unexpected(core::error_key("pack.nested"));
  return std::unexpected(core::error_key("pack.invalid"));
}

// Traced: "C:\x\My:Pack.ZIP" is cut to "My:Pack.ZIP", becomes "My_Pack.ZIP" and ends as "My_Pack".
std::string pack_file_stem(std::string_view name) {
  const auto cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  const std::string valid = core::utf8_lossy(name);
  std::string cleaned;
  for (std::size_t at = 0; at < valid.size();) {
    const auto scalar = core::next_utf8_scalar(valid, at);
    at += scalar.length;
    if (forbidden_in_stem(scalar.value)) {
      cleaned += '_';
    } else {
      core::append_utf8(cleaned, scalar.value);
    }
  }
  // The order matters: trailing dots go before the ".zip" test, so "a.zip." ends as "a". Only one
  // ".zip" is removed, and the second trim below handles "a .zip". The length is cut last, so the
  // extension uses up none of it.
  std::string stem = trimmed(cleaned);
  while (!stem.empty() && stem.back() == '.') stem.pop_back();
  if (ends_in_zip_ascii(stem)) stem.resize(stem.size() - 4);
  stem = core::first_scalars(trimmed(stem), kMaxStemScalars);
  static constexpr std::array<std::string_view, 6> kDevices = {"con", "prn", "aux", "nul", "com1", "lpt1"};
  // An empty stem or a listed Windows device name, in any ASCII case, is replaced, so the result
  // is never empty.
  if (stem.empty() || std::find(kDevices.begin(), kDevices.end(), core::lowered_ascii(stem)) != kDevices.end())
    return "pack";
  return stem;
}

core::Result<nlohmann::ordered_json> import_pack(core::FileLocks& locks, const fs::path& working, std::string_view name,
                                                 std::string_view bytes) {
  if (bytes.size() > kMaxImportBytes) return std::unexpected(core::error_key("pack.tooLarge"));
  const auto archive = PackSource::archive_bytes(bytes);
  if (!archive) return std::unexpected(core::error_key("pack.invalid"));
  const auto kind = classify_pack_archive(archive->entry_names());
  if (!kind) return std::unexpected(kind.error());

  const fs::path target = working / (*kind == PackKind::ResourcePack ? "resourcepacks" : "shaderpacks");
  std::error_code error;
  fs::create_directories(target, error);
  if (error) return std::unexpected(core::error_io("pack.saveFailed", error));

  const std::string file_name = pack_file_stem(name) + ".zip";
  // Further ".zip" endings are dropped for numbered names only: the stem "a.zip" is first tried as
  // "a.zip.zip", then as "a (2).zip".
  std::string base = file_name;
  while (base.ends_with(".zip")) base.resize(base.size() - 4);

  // The folder's lock makes the free-name search and the write one step.
  const auto held = locks.hold(target);
  std::optional<std::string> chosen;
  bool same = false;
  // The numbered names, then one with the process id, which is looked up too:
  // an earlier pack under it is never replaced.
  for (int number = 1; number <= kMaxNumberedNames + 1 && !chosen; ++number) {
    // For "a.zip", number 1 tries that name, 2 to 999 try "a (2).zip" to "a (999).zip", and 1000
    // tries the process id.
    const std::string candidate = number == 1 ? file_name
                                  : number <= kMaxNumberedNames
                                      ? base + " (" + std::to_string(number) + ").zip"
                                      : base + " (" + std::to_string(platform::current_process_id()) + ").zip";
    const auto found = look_at(target / candidate, bytes);
    if (found == Candidate::Taken) continue;
    chosen = candidate;
    // The same bytes under a candidate name end the search and skip the write, so dropping a pack
    // twice answers with the file already there.
    same = found == Candidate::Same;
  }
  if (!chosen) return std::unexpected(core::error_text("pack.saveFailed", "no free file name"));
  if (!same) {
    if (auto written = core::write_atomic(target / *chosen, bytes); !written)
      return std::unexpected(core::error_io("pack.saveFailed", written.error()));
  }
  return nlohmann::ordered_json{{"kind", *kind == PackKind::ResourcePack ? "resourcePack" : "shaderPack"},
                                {"name", *chosen}};
}

}  // namespace tesk::content::packs
