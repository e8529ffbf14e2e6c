/*
 * Fetches one small text over HTTP, trying again when the failure may pass. The stream handlers
 * record status and body in a per-attempt record, and the loop then decides between returning,
 * failing at once and going round again. The caller supplies the pause, so the waiting itself
 * happens outside this code.
 */
#include "update/get_json.h"

#include <array>

#include "core/http_client.h"
#include "core/text.h"
#include "core/url_policy.h"

namespace tesk::update {
namespace {

// The array length is also the number of attempts. The first entry is never waited for, as the
// pause is skipped on attempt 0.
constexpr std::array<std::chrono::milliseconds, 3> kPauses{std::chrono::milliseconds(0), std::chrono::milliseconds(600),
                                                           std::chrono::milliseconds(1200)};

struct Attempt {
  // Empty until a response head arrives, which tells a failed connection from an answer that broke
  // off later.
  std::optional<long> status;
  std::string body;
};

bool is_retried(long status) { return status == 429 || status >= 500; }

}  // namespace

core::Result<std::optional<std::string>> get_json(std::string_view url, std::string_view key, const RetryPause& pause) {
  // Checked before the loop, so a refused URL costs no request and no pause.
  if (auto allowed = core::check_url_allowed(url); !allowed)
    return std::unexpected(core::error_string(key, std::move(allowed.error())));
  core::HttpRequest request;
  request.url = std::string(url);
  request.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};

  core::CommandError last;
  for (std::size_t attempt = 0; attempt < kPauses.size(); ++attempt) {
    if (attempt > 0) pause(kPauses[attempt]);
    // Made anew each time round, so a status or partial body from a failed attempt can't leak into
    // the next.
    Attempt answer;
    core::HttpStreamHandler handler;
    handler.on_head = [&](const core::HttpResponseHead& head) {
      answer.status = head.status;
      return true;
    };
    handler.on_data = [&](std::string_view chunk) {
      // Only a 2xx body is kept; others are read off and dropped.
      if (answer.status && *answer.status >= 200 && *answer.status < 300) answer.body.append(chunk);
      return true;
    };
    auto head = core::http_client().stream(request, handler);
    if (!head) {
      // Once a 2xx head has arrived, a broken body is not worth another try.
      if (answer.status && *answer.status >= 200 && *answer.status < 300 && *answer.status != 204)
        return std::unexpected(core::error_http(key, head.error()));
      if (!answer.status || is_retried(*answer.status)) {
        last = answer.status ? core::error_string(key, "HTTP " + std::to_string(*answer.status))
                             : core::error_http(key, head.error());
        continue;
      }
      return std::unexpected(core::error_string(key, "HTTP " + std::to_string(*answer.status)));
    }
    const long status = head->status;
    if (is_retried(status)) {
      last = core::error_string(key, "HTTP " + std::to_string(status));
      continue;
    }
    if (status == 204) return std::optional<std::string>();
    // Decoded once over the whole body, so a character split between two chunks stays intact.
    if (status >= 200 && status < 300) return std::optional<std::string>(core::utf8_lossy(answer.body));
    return std::unexpected(core::error_string(key, "HTTP " + std::to_string(status)));
  }
  // Reached only when every attempt ended in a retry. Answers of 429, 503 and 500 wait 600 and
  // then 1200 ms and return "HTTP 500", the last failure.
  return std::unexpected(std::move(last));
}

}  // namespace tesk::update
