// The file operations around downloads: names, digests, matching and the
// final rename.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "core/ascii.h"
#include "core/digest.h"
#include "core/text.h"
#include "game/files/download.h"
#include "game/files/manifest.h"
#include "game/folder/directory.h"
#include "platform/io_error_class.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

// Manifests may spell digests in upper case, and the check accepts them, so a
// file that passes the check must also count as installed here.
bool same_digest_text(std::string_view a, std::string_view b) { return core::equals_ignoring_ascii_case(a, b); }

// A parent that turns out to be a plain file counts as missing too, since nothing can exist at the
// path then.
bool is_missing(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

void plain_wait(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace

// Exactly one slash joins the two parts: a base ending in "/game//" and the url "/mods/a.jar" give
// "/game/mods/a.jar".
std::expected<std::string, GameError> resolve_file_url(std::string_view url, const Manifest& manifest) {
  if (url.starts_with("http://") || url.starts_with("https://")) return std::string(url);
  const auto& base = manifest.baseUrl;
  if (!base || core::trim_unicode_whitespace(*base).empty()) {
    return std::unexpected(GameError::text(GameErrorKind::ManifestInvalid,
                                           "Relative file url requires manifest baseUrl: " + std::string(url)));
  }
  std::string_view head = *base;
  while (head.ends_with('/')) head.remove_suffix(1);
  while (url.starts_with('/')) url.remove_prefix(1);
  std::string out(head);
  out += '/';
  out += url;
  return out;
}

std::expected<DownloadRequest, GameError> download_request_for(const fs::path& root, const Manifest& manifest,
                                                               const ManifestFile& file) {
  // The path is resolved in two forms: the checked full path becomes the target, and the relative
  // one is needed by runs_as_program(). Any failure ends here, before a request exists.
  auto target = check_manifest_path(root, file.path);
  if (!target) return std::unexpected(std::move(target.error()));
  auto relative = manifest_relative_path(root, file.path);
  if (!relative) return std::unexpected(std::move(relative.error()));
  auto url = resolve_file_url(file.url, manifest);
  if (!url) return std::unexpected(std::move(url.error()));
  return DownloadRequest{
      .url = std::move(*url),
      .target = std::move(*target),
      .sha256 = file.sha256,
      .name = file.path,
      .size = file.size,
      .executable = runs_as_program(*relative, file),
  };
}

bool runs_as_program(std::string_view relative_path, const ManifestFile& file) {
  // The closing slash in the prefix keeps a sibling folder such as "bin2" from matching.
  return file.executable || relative_path.starts_with(std::string(kJavaFolder) + "/bin/");
}

std::expected<std::string, GameError> file_sha256(const fs::path& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(GameError::io(std::error_code(errno, std::generic_category())));
  // Our own block is the only buffer: stdio's would be one more copy.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::vector<char> block(kHashBlockBytes);
  core::Sha256 hash;
  for (;;) {
    // A short read means either the end or an error, and ferror below tells them apart. A file of
    // 512 KiB takes three reads, 262144, 262144 and 0 bytes; the last adds nothing to the hash.
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got > 0) hash.update({block.data(), got});
    if (got < block.size()) break;
  }
  if (std::ferror(file.get()) != 0) {
    // errno may be 0 here, and an error_code of 0 would read as success, so EIO stands in.
    const int code = errno != 0 ? errno : EIO;
    return std::unexpected(GameError::io(std::error_code(code, std::generic_category())));
  }
  return hash.finish_hex();
}

// The file can vanish between the status, the size and the digest, so each of these steps turns a
// missing file into false and passes other errors on.
std::expected<bool, GameError> file_matches(const fs::path& path, std::string_view sha256, std::uint64_t size) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link to a matching file is still refused.
  const auto status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found || (error && is_missing(error))) return false;
  if (error) return std::unexpected(GameError::io(error));
  if (!fs::is_regular_file(status)) return false;
  const auto length = fs::file_size(path, error);
  if (error) return is_missing(error) ? std::expected<bool, GameError>(false) : std::unexpected(GameError::io(error));
  if (length != size) return false;
  auto digest = file_sha256(path);
  if (!digest) {
    if (digest.error().kind == GameErrorKind::Io && is_missing(digest.error().error)) return false;
    return std::unexpected(std::move(digest.error()));
  }
  return same_digest_text(*digest, sha256);
}

// run() uses this for its first look at the target, where an unreadable file should lead to a
// download and not to an error.
bool file_matches_quiet(const fs::path& path, std::string_view sha256, std::uint64_t size) {
  const auto matches = file_matches(path, sha256, size);
  return matches && *matches;
}

// The rename replaces an existing target in one step. If all ten tries fail, the nine pauses add
// up to 250 + 500 + 750 + 6 * 1000 = 7500 ms, and from is left where it was.
std::expected<void, GameError> move_into_place(const fs::path& from, const fs::path& to, const RetryWait& wait) {
  constexpr int kTries = 10;
  std::error_code error;
  if (to.has_parent_path()) {
    fs::create_directories(to.parent_path(), error);
    if (error) return std::unexpected(GameError::io(error));
  }
  for (int attempt = 1;; ++attempt) {
    fs::rename(from, to, error);
    if (!error) return {};
    // A scanner or the running game may hold the target for a moment.
    const auto cls = platform::classify_io_error(error);
    // Other errors are not expected to pass with time, so they are returned at once as Io and not
    // as ReplaceFailed.
    if (cls != platform::IoErrorClass::InUse && cls != platform::IoErrorClass::PermissionDenied) {
      return std::unexpected(GameError::io(error));
    }
    if (attempt == kTries) return std::unexpected(GameError::replace_failed(to, error));
    const std::chrono::milliseconds pause(std::min(250 * attempt, 1000));
    (wait ? wait : RetryWait(plain_wait))(pause);
  }
}

fs::path partial_download_path(const fs::path& target, std::string_view sha256) {
  fs::path name = target.filename();
  // Lowering the digest gives one name for both spellings, so a manifest that changes only the
  // letter case still finds the earlier partial file.
  name += "." + core::lowered_ascii(sha256) + ".download";
  return target.parent_path() / name;
}

fs::path package_zip_path(const fs::path& root, std::string_view sha256) {
  return root / ".launcher" / "bootstrap" / (core::lowered_ascii(sha256) + ".zip");
}

fs::path package_staging_path(const fs::path& package) {
  fs::path out = package;
  // += extends the file name, giving "ab.zip.unpacked"; /= would name an entry inside the zip's
  // path.
  out += ".unpacked";
  return out;
}

}  // namespace tesk::game
