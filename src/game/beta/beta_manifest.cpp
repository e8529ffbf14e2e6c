// The game manifest of the beta channel, from the beta service.

#include "core/digest.h"
#include "core/try.h"
#include "game/beta/beta.h"

namespace tesk::game {
namespace {

GameError manifest_unavailable() {
  return GameError::text(GameErrorKind::BetaUnavailable, "Beta manifest unavailable");
}
GameError invalid(std::string detail) { return GameError::text(GameErrorKind::ManifestInvalid, std::move(detail)); }

}  // namespace

// The flags set inside the callbacks outlive the stream, so an oversized body, a refused status
// and a broken transfer can be told apart afterwards, which the returned error alone does not
// allow.
std::expected<FetchedManifest, GameError> fetch_beta_manifest(BetaClient& client) {
  auto url = TESK_TRY(beta_url(client, "/v1/beta/manifest"));

  bool answered = false;
  bool refused = false;
  bool too_large = false;
  std::string body;
  core::HttpStreamHandler handler;
  handler.on_head = [&](const core::HttpResponseHead& head) {
    // A 401 or 403 head is kept back by beta_stream, so answered stays false for them and its own
    // denied error is passed on unchanged.
    answered = true;
    refused = head.status < 200 || head.status > 299;
    return !refused;
  };
  handler.on_data = [&](std::string_view chunk) {
    // The subtraction cannot wrap, because body never grows past the limit; a chunk that fills the
    // rest exactly is still taken.
    if (chunk.size() > kMaxBetaManifestBytes - body.size()) {
      too_large = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  auto head = beta_stream(client, url, std::nullopt, handler);
  if (too_large) return std::unexpected(invalid("Beta manifest too large"));
  if (refused) return std::unexpected(manifest_unavailable());
  // Before an answer the client's own failure stands; after it, the body broke off.
  if (!head) return std::unexpected(answered ? manifest_unavailable() : head.error());

  auto manifest = parse_manifest(body);
  if (!manifest) return std::unexpected(invalid("Invalid beta manifest"));
  if (manifest->channel != kBetaRuntimeChannel) return std::unexpected(invalid("Beta manifest channel mismatch"));
  const auto parsed = core::parse_url(url);
  // The digest covers the bytes as received, not a re-serialised manifest.
  return FetchedManifest{std::move(*manifest), core::sha256_hex(body), parsed ? parsed->host : std::string()};
}

}  // namespace tesk::game
