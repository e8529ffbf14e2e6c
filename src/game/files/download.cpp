// download_file: attempts, the judgement of each answer, and the copy of the
// body into the partial file.

#include "game/files/download.h"

#include <charconv>
#include <optional>
#include <thread>

#include "core/try.h"
#include "core/url_policy.h"
#include "platform/output_file.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Network failures are retried by run(), since ends_download() does not list that kind.
GameError network(std::string text) { return GameError::text(GameErrorKind::Network, std::move(text)); }

// Failures that another attempt cannot mend.
bool ends_download(const GameError& error) {
  // Kinds outside this list, such as Network and VerifyFailed, let run() go on to its next
  // attempt. A new kind is therefore retried until it is listed here.
  switch (error.kind) {
    case GameErrorKind::Cancelled:
    case GameErrorKind::BetaDenied:
    case GameErrorKind::BetaUnavailable:
    case GameErrorKind::UnsafePath:
    case GameErrorKind::ReplaceFailed:
    case GameErrorKind::DownloadRefused:
      return true;
    default:
      return false;
  }
}

// Unsigned decimal with an optional leading "+"; nothing on any other text or on overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// "bytes <first>-<last>/<total>" naming exactly the rest of the file from offset.
bool content_range_fits(std::optional<std::string_view> value, std::uint64_t offset, std::uint64_t size) {
  if (!value) return false;
  for (const char c : *value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7e)) return false;
  }
  std::string_view text = *value;
  if (!text.starts_with("bytes ")) return false;
  text.remove_prefix(6);
  const auto dash = text.find('-');
  const auto slash = text.find('/');
  // A slash before the dash would make the length of the middle substring wrap around, so that
  // order is refused before any text is cut.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return false;
  const auto first = parse_unsigned(text.substr(0, dash));
  const auto last = parse_unsigned(text.substr(dash + 1, slash - dash - 1));
  const auto total = parse_unsigned(text.substr(slash + 1));
  // With offset 1000 and size 5000, only 1000, 4999 and 5000 pass. The nonzero test on the total
  // comes before size - 1, which would wrap at zero.
  return first && last && total && *first == offset && *total == size && *total != 0 && *last == size - 1;
}

// The partial file's length: none when there is no partial file.
std::expected<std::optional<std::uint64_t>, GameError> partial_length(const fs::path& partial) {
  std::error_code error;
  const auto length = fs::file_size(partial, error);
  if (!error) return length;
  if (error == std::errc::no_such_file_or_directory) return std::nullopt;
  return std::unexpected(GameError::io(error));
}

// One download, from the first guard check to the rename. It keeps references to the caller's
// arguments, so it must not outlive the call that made it; download_file runs it as a temporary.
class Download {
 public:
  Download(const DownloadRequest& request, const DownloadProgress& progress, const PathGuard& guard,
           const std::atomic<bool>& stop, const DownloadOptions& options)
      : request_(request),
        progress_(progress),
        guard_(guard),
        stop_(stop),
        options_(options),
        partial_(partial_download_path(request.target, request.sha256)) {}

  // Returns early when the target already matches, so a finished file costs no request. Otherwise
  // it makes up to three attempts, pausing 250 ms and then 500 ms between them, and returns the
  // last failure.
  std::expected<void, GameError> run() {
    if (auto guarded = check_guard(); !guarded) return guarded;
    std::error_code error;
    if (request_.target.has_parent_path()) {
      fs::create_directories(request_.target.parent_path(), error);
      if (error) return std::unexpected(GameError::io(error));
    }
    // Asked again because creating the folders may have changed what the first check saw.
    if (auto guarded = check_guard(); !guarded) return guarded;
    if (file_matches_quiet(request_.target, request_.sha256, request_.size)) return ensure_executable(request_.target);

    GameError failure;
    for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
      auto done = attempt_once();
      if (done) return done;
      failure = std::move(done.error());
      if (ends_download(failure) || attempt == kDownloadAttempts) break;
      wait(std::chrono::milliseconds(250 * attempt));
    }
    return std::unexpected(std::move(failure));
  }

 private:
  std::expected<void, GameError> check_guard() const { return guard_ ? guard_() : std::expected<void, GameError>(); }

  void report(std::uint64_t done) const {
    if (progress_) progress_(done, request_.size);
  }

  void wait(std::chrono::milliseconds duration) const {
    if (options_.wait) {
      options_.wait(duration);
      return;
    }
    // Short slices, so that a cancel during the pause is not held up by it.
    const auto until = Clock::now() + duration;
    while (!stop_.load() && Clock::now() < until) {
      std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(10), until - Clock::now()));
    }
  }

  std::expected<void, GameError> ensure_executable(const fs::path& path) const {
    if (!request_.executable) return {};
    if (const auto error = platform::make_executable(path)) return std::unexpected(GameError::io(error));
    return {};
  }

  std::expected<void, GameError> attempt_once() {
    auto length = partial_length(partial_);
    if (!length) return std::unexpected(std::move(length.error()));
    // A partial file of full length leaves no range to ask for, so it is judged by its digest
    // first. A match only needs moving into place, which also completes a download whose earlier
    // rename failed. Anything else is deleted and the attempt starts at byte 0. Past this block
    // the offset is either 0 or below the size.
    if (*length && **length >= request_.size) {
      const auto matches = TESK_TRY(file_matches(partial_, request_.sha256, request_.size));
      if (matches) return finish();
      std::error_code error;
      fs::remove(partial_, error);
      if (error) return std::unexpected(GameError::io(error));
      *length = std::nullopt;
    }
    const std::uint64_t offset = length->value_or(0);

    if (auto allowed = core::check_url_allowed(request_.url); !allowed) {
      return std::unexpected(GameError::text(GameErrorKind::ManifestInvalid, std::move(allowed.error())));
    }
    // Nothing is asked of the server for a download that is already called off.
    if (stop_.load()) return std::unexpected(GameError::cancelled());

    if (auto received = receive(offset); !received) return received;

    // The digest covers the whole file on disk, so bytes kept from earlier attempts are checked
    // too. On a mismatch the partial file is removed, or the next attempt would build on bad
    // bytes.
    const auto matches = TESK_TRY(file_matches(partial_, request_.sha256, request_.size));
    if (!matches) {
      std::error_code ignored;
      fs::remove(partial_, ignored);
      return std::unexpected(
          GameError::text(GameErrorKind::VerifyFailed, "SHA-256 or size mismatch for " + request_.name));
    }
    return finish();
  }

  std::expected<void, GameError> finish() const {
    // The transfer may have taken long, so the guard is asked once more before the rename. Setting
    // the execute bits on the partial file means the target never appears without them.
    if (auto guarded = check_guard(); !guarded) return guarded;
    if (auto executable = ensure_executable(partial_); !executable) return executable;
    return move_into_place(partial_, request_.target, options_.wait);
  }

  // One request: its answer judged, its body written to the partial file.
  std::expected<void, GameError> receive(std::uint64_t offset) {
    core::HttpRequest http;
    http.url = request_.url;
    if (offset > 0) http.headers.push_back({"Range", "bytes=" + std::to_string(offset) + "-"});

    // Our own verdict wins over whatever the client makes of the aborted transfer.
    std::optional<GameError> verdict;
    std::optional<platform::OutputFile> file;
    std::uint64_t written = 0;
    std::uint64_t reported = 0;

    // The callbacks capture the locals above by reference, so they must not be called after the
    // stream or sender call below has returned. A callback sets verdict before it returns false.
    core::HttpStreamHandler handler;
    handler.on_head = [&](const core::HttpResponseHead& head) {
      // A 200 answer leaves this at 0 even when a range was asked for: the body is then the whole
      // file, and the open below truncates instead of appending.
      std::uint64_t start = 0;
      const long status = head.status;
      if (status == 206) {
        if (!content_range_fits(head.header("content-range"), offset, request_.size)) {
          verdict = network("Invalid Content-Range for " + request_.name);
          return false;
        }
        start = offset;
      } else if (status == 416) {
        // The saved length is of no use with this server, so the partial file goes; the Network
        // verdict lets the next attempt ask for the whole file.
        std::error_code ignored;
        fs::remove(partial_, ignored);
        verdict = network("Server rejected saved download range for " + request_.name);
        return false;
      } else if (status != 200) {
        std::string text = "Download failed: HTTP " + std::to_string(status) + " " + request_.name;
        // A 404 ends the download, while 408, 429 and codes outside 400 to 499, such as 503,
        // become Network failures and are tried again.
        const bool refused = status >= 400 && status <= 499 && status != 408 && status != 429;
        verdict = refused ? GameError::text(GameErrorKind::DownloadRefused, std::move(text)) : network(std::move(text));
        return false;
      }
      report(start);
      if (auto guarded = check_guard(); !guarded) {
        verdict = std::move(guarded.error());
        return false;
      }
      auto opened = platform::OutputFile::open(
          partial_, start > 0 ? platform::OutputFile::Mode::Append : platform::OutputFile::Mode::Truncate);
      if (!opened) {
        verdict = GameError::save_failed(opened.error());
        return false;
      }
      file.emplace(std::move(*opened));
      written = start;
      reported = start;
      return true;
    };
    handler.on_data = [&](std::string_view chunk) {
      if (stop_.load()) {
        verdict = GameError::cancelled();
        return false;
      }
      // written never exceeds the size, so the subtraction cannot wrap. Testing before the write
      // keeps an overrunning chunk out of the partial file.
      if (chunk.size() > request_.size - written) {
        verdict = GameError::text(GameErrorKind::VerifyFailed, "Download exceeds manifest size for " + request_.name);
        return false;
      }
      if (const auto error = file->write_all(chunk)) {
        verdict = GameError::save_failed(error);
        return false;
      }
      written += chunk.size();
      // After a resume at 100000, chunks of 65536 bytes bring a report at the fourth, when 262144
      // new bytes are in. The equality test reports the end of the file even when less than a full
      // step remains.
      if (written == request_.size || written - reported >= kProgressStepBytes) {
        reported = written;
        report(written);
      }
      return true;
    };
    // Polled while the body stalls, so a cancel need not wait for the next byte.
    handler.should_stop = [&] { return stop_.load(); };

    std::optional<GameError> transport;
    if (options_.sender) {
      if (auto head = options_.sender(http, handler); !head) transport = std::move(head.error());
    } else {
      const core::HttpClient& client = options_.client != nullptr ? *options_.client : core::http_client();
      if (auto head = client.stream(http, handler); !head) {
        // The client's Cancelled counts as a cancel only while our stop flag is set; otherwise it
        // becomes a Network failure, which is retried.
        transport = head.error().kind == core::HttpErrorKind::Cancelled && stop_.load()
                        ? GameError::cancelled()
                        : network(request_.name + ": " + head.error().describe());
      }
    }
    if (verdict) return std::unexpected(std::move(*verdict));
    if (transport) return std::unexpected(std::move(*transport));
    // A body can end early without a transport error. The partial file is not removed here, so the
    // next attempt can resume from its length.
    if (!file || written != request_.size) return std::unexpected(network("Incomplete download for " + request_.name));
    // Closed before attempt_once() reads the digest; an error that shows up only at close still
    // fails the attempt.
    if (const auto error = file->close()) return std::unexpected(GameError::save_failed(error));
    return {};
  }

  const DownloadRequest& request_;
  const DownloadProgress& progress_;
  const PathGuard& guard_;
  const std::atomic<bool>& stop_;
  const DownloadOptions& options_;
  // The digest is part of this name, so a partial file for other content of the same target is not
  // resumed.
  const fs::path partial_;
};

}  // namespace

std::expected<void, GameError> download_file(const DownloadRequest& request, const DownloadProgress& progress,
                                             const PathGuard& path_guard, const std::atomic<bool>& stop,
                                             const DownloadOptions& options) {
  return Download(request, progress, path_guard, stop, options).run();
}

}  // namespace tesk::game
