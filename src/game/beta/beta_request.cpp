// The one way a request reaches the beta service: an allowed URL, the bearer,
// one renewal after a 401 and the end of the client after a 403.

#include <charconv>

#include "core/try.h"
#include "game/beta/beta.h"

namespace tesk::game {
namespace {

GameError unavailable() { return GameError::text(GameErrorKind::BetaUnavailable, std::string(kBetaUnavailableText)); }
GameError denied() { return GameError::text(GameErrorKind::BetaDenied, std::string(kBetaDeniedText)); }

// The offset of download_file's "Range: bytes=<offset>-"; none without one.
std::expected<std::optional<std::uint64_t>, GameError> range_offset(const core::HttpRequest& request) {
  // The first header named exactly "Range" decides; later ones are not looked at.
  for (const auto& header : request.headers) {
    if (header.name != "Range") continue;
    std::string_view value = header.value;
    if (!value.starts_with("bytes=") || !value.ends_with('-')) return std::unexpected(unavailable());
    // Passing both tests takes at least 7 characters, so size() - 7 cannot wrap. For "bytes=500-"
    // this is substr(6, 3), giving "500".
    value = value.substr(6, value.size() - 7);
    std::uint64_t offset = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), offset);
    // The number must fill the whole text: "bytes=-" leaves nothing to parse, "bytes=5-9-" stops
    // at the inner dash, and a value beyond 64 bits reports a range error. Each of them fails the
    // request instead of restarting at 0.
    if (error != std::errc() || end != value.data() + value.size()) return std::unexpected(unavailable());
    return offset;
  }
  return std::nullopt;
}

}  // namespace

// Sends the request at most twice. The forwarding handler holds back 401 and 403 heads, so the
// caller's handler sees only an answer that is neither, and never the body of a refused attempt.
std::expected<core::HttpResponseHead, GameError> beta_stream(BetaClient& client, std::string_view url,
                                                             std::optional<std::uint64_t> offset,
                                                             const core::HttpStreamHandler& handler) {
  // The URL is checked before a bearer is obtained, so a rejected URL ends the call without any
  // Authorization header being built.
  auto checked = TESK_TRY(check_beta_request_url(client, url));
  auto bearer = ensure_beta_grant(client, std::nullopt);
  if (!bearer) return std::unexpected(bearer.error());

  bool may_renew = true;
  for (;;) {
    core::HttpRequest request;
    request.url = checked;
    request.headers.push_back({"Authorization", "Bearer " + *bearer});
    // An offset of 0 is still sent, as "bytes=0-"; only a missing offset leaves the header out.
    if (offset) request.headers.push_back({"Range", "bytes=" + std::to_string(*offset) + "-"});

    // Declared inside the loop so that the 401 of the first attempt does not carry over into the
    // second.
    long refused = 0;
    core::HttpStreamHandler forward;
    forward.on_head = [&](const core::HttpResponseHead& head) {
      if (head.status == 401 || head.status == 403) {
        refused = head.status;
        return false;
      }
      return handler.on_head ? handler.on_head(head) : true;
    };
    forward.on_data = [&](std::string_view chunk) { return handler.on_data ? handler.on_data(chunk) : true; };
    forward.should_stop = handler.should_stop;

    auto head = client.http->stream(request, forward);
    // The refusal has to be tested before head: stopping in on_head makes the stream itself end
    // early, and the error branch below could then report a refusal as a cancellation.
    if (refused == 403) {
      client.denied = true;
      return std::unexpected(denied());
    }
    if (refused == 401) {
      // A second 401, received with the renewed bearer, counts as a denial; this bound is what
      // ends the loop.
      if (!may_renew) return std::unexpected(denied());
      bearer = ensure_beta_grant(client, *bearer);
      if (!bearer) return std::unexpected(bearer.error());
      may_renew = false;
      continue;
    }
    if (!head) {
      // The caller's own handler broke off: its verdict is the caller's to give.
      if (head.error().kind == core::HttpErrorKind::Cancelled) return std::unexpected(GameError::cancelled());
      return std::unexpected(unavailable());
    }
    return std::move(*head);
  }
}

// With no on_head set, every status except 401 and 403 comes back as a success, a 404 or 500
// included, so the caller has to look at response.head.status.
std::expected<core::HttpResponse, GameError> beta_request(BetaClient& client, std::string_view url,
                                                          std::optional<std::uint64_t> offset) {
  core::HttpResponse response;
  core::HttpStreamHandler handler;
  handler.on_data = [&](std::string_view chunk) {
    response.body.append(chunk);
    return true;
  };
  auto head = TESK_TRY(beta_stream(client, url, offset, handler));
  response.head = std::move(head);
  return response;
}

// Only the URL and the Range offset of the given request are used. beta_stream builds its own
// request, so other headers set by the downloader do not reach the service.
DownloadSender beta_download_sender(BetaClientPtr client) {
  return [client = std::move(client)](
             const core::HttpRequest& request,
             const core::HttpStreamHandler& handler) -> std::expected<core::HttpResponseHead, GameError> {
    auto offset = TESK_TRY(range_offset(request));
    return beta_stream(*client, request.url, offset, handler);
  };
}

}  // namespace tesk::game
