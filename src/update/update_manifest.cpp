/*
 * Turns manifest text into an UpdateInfo in two passes: read_manifest checks the JSON and the type
 * of each key it knows, then parse_update_manifest checks the values. The readers return true for
 * an absent key and leave the field at its default, so a missing version, digest or size is caught
 * only by the second pass, as an empty text or a zero. Both passes end in the same error text;
 * only a platform mismatch has its own.
 */
#include "update/update_manifest.h"

#include <optional>

#include "core/json_document.h"
#include "core/url_policy.h"

namespace tesk::update {
namespace {

using Json = nlohmann::ordered_json;

// The reading of one key; false when its value has the wrong type.
bool read_text(const Json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_size(const Json& object, const char* key, std::uint64_t& out) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_number_unsigned()) return false;  // negative, fractional or too large
  out = it->get<std::uint64_t>();
  return true;
}

bool read_bool(const Json& object, const char* key, bool& out) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool read_changelog(const Json& object, std::vector<std::string>& out) {
  const auto it = object.find("changelog");
  if (it == object.end()) return true;
  if (!it->is_array()) return false;
  for (const auto& line : *it) {
    if (!line.is_string()) return false;
    // Lines are appended as they are read, so a later element of the wrong type leaves out partly
    // filled; read_manifest then drops the whole UpdateInfo.
    out.push_back(line.get<std::string>());
  }
  return true;
}

// Absent or null: nothing; an object: read by `read`; anything else: invalid.
template <class T, class Read>
bool read_nullable(const Json& object, const char* key, std::optional<T>& out, Read read) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_object()) return false;
  // Read into a local first, so out stays unset when a member has the wrong type. An empty object
  // still gives a value, with empty texts and size 0.
  T value;
  if (!read(*it, value)) return false;
  out = std::move(value);
  return true;
}

bool read_installer(const Json& object, Installer& out) {
  return read_text(object, "url", out.url) && read_text(object, "sha256", out.sha256) &&
         read_size(object, "size", out.size);
}

bool read_installer_object(const Json& object, InstallerObject& out) {
  return read_text(object, "sha256", out.sha256) && read_size(object, "size", out.size);
}

bool read_platform(const Json& object, std::optional<std::string>& out) {
  const auto it = object.find("platform");
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<UpdateInfo> read_manifest(std::string_view text) {
  auto document = core::parse_json_document(text);
  if (!document || document->has_duplicates() || !document->root.is_object()) return std::nullopt;
  const Json& root = document->root;
  UpdateInfo info;
  // The chain stops at the first key that fails; keys not named here are ignored.
  if (!read_text(root, "latestVersion", info.latestVersion) || !read_bool(root, "required", info.required) ||
      !read_text(root, "downloadUrl", info.downloadUrl) || !read_text(root, "sha256", info.sha256) ||
      !read_size(root, "size", info.size) || !read_changelog(root, info.changelog) ||
      !read_nullable(root, "installer", info.installer, read_installer) ||
      !read_nullable(root, "installerObject", info.installerObject, read_installer_object) ||
      !read_platform(root, info.platform))
    return std::nullopt;
  return info;
}

core::CommandError invalid() { return core::error_text(kCheckFailed, kInvalidManifestText); }

}  // namespace

bool is_release_version(std::string_view version) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = version.find('.', start);
    const std::string_view part = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Refuses an empty text, "1..2" and "1.2."; in the last, start equals the length and substr
    // gives an empty part.
    if (part.empty()) return false;
    for (const char c : part)
      if (c < '0' || c > '9') return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 3;
}

core::Result<UpdateInfo> parse_update_manifest(std::string_view text) {
  auto info = read_manifest(text);
  // info must be tested first, because the later operands dereference it.
  if (!info || !is_release_version(info->latestVersion) || !is_sha256_text(info->sha256) || info->size == 0 ||
      !core::check_url_allowed(info->downloadUrl))
    return std::unexpected(invalid());
  // A manifest that names no platform is accepted on whichever one is running.
  if (info->platform && *info->platform != kPlatform)
    return std::unexpected(core::error_text(kCheckFailed, kPlatformMismatchText));
  info->currentVersion = std::string(kCurrentVersion);
  return std::move(*info);
}

}  // namespace tesk::update
