// fetch_game_manifest: the game manifest of a channel, with the digest of the
// exact bytes that were answered.

#include <charconv>
#include <string>

#include "core/digest.h"
#include "core/paths.h"
#include "core/url_policy.h"
#include "game/beta/beta.h"
#include "game/files/manifest.h"

namespace tesk::game {

namespace {

GameError unavailable(std::string detail) {
  return GameError::text(GameErrorKind::ManifestUnavailable, std::move(detail));
}

// The whole value has to be digits. An empty value, "12a", "-1" or a number over 2^64-1 gives
// none, and the fetch then relies on counting the bytes as they arrive.
std::optional<std::uint64_t> content_length(const core::HttpResponseHead& head) {
  const auto value = head.header("content-length");
  if (!value) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

// The handlers below record their findings in locals and stop the stream by returning false. Only
// after the stream has ended are these turned into errors, and only a body that passed both
// handlers is parsed.
std::expected<FetchedManifest, GameError> fetch_stable(const core::HttpClient& client, const GameEndpoints& endpoints,
                                                       const ManifestLimits& limits) {
  const std::uint64_t cap = limits.body_bytes;
  const std::string url = stable_manifest_url(endpoints);
  // The policy is asked before any request is made. Its parsed URL is kept because the host in it
  // becomes the source of the result.
  auto parsed = core::check_url_allowed(url);
  if (!parsed) return std::unexpected(unavailable(std::move(parsed.error())));

  core::HttpRequest request;
  request.url = url;
  request.headers.push_back({"Accept", "application/json"});

  // The body is read whole but never past the cap: a broken or hostile host
  // must not be able to fill the memory with one answer.
  long refused_status = 0;
  bool too_large = false;
  std::string body;
  core::HttpStreamHandler handler;
  handler.on_head = [&](const core::HttpResponseHead& head) {
    if (!head.ok()) {
      refused_status = head.status;
      return false;
    }
    // An announced length over the cap ends the fetch before any body is taken. A missing or
    // unreadable length passes here, as on_data holds the body to the same cap.
    if (const auto length = content_length(head); length && *length > cap) {
      too_large = true;
      return false;
    }
    return true;
  };
  handler.on_data = [&](std::string_view chunk) {
    // Written as a subtraction so that no sum can overflow, and it can't wrap because the body
    // never grows past the cap. With a cap of 100 and 90 bytes held, a chunk of 10 is taken and
    // one of 11 is refused.
    if (chunk.size() > cap - body.size()) {
      too_large = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  auto head = client.stream(request, handler);
  // The handlers' findings come before the stream's own result, so a stop they asked for is
  // reported by its cause and not as a failed transfer.
  if (refused_status != 0) {
    return std::unexpected(unavailable("Game manifest failed: HTTP " + std::to_string(refused_status)));
  }
  if (too_large) {
    return std::unexpected(GameError::text(GameErrorKind::ManifestInvalid,
                                           "Game manifest too large: over " + std::to_string(cap) + " bytes"));
  }
  if (!head) return std::unexpected(unavailable(head.error().describe()));

  auto manifest = parse_manifest(body);
  if (!manifest) {
    return std::unexpected(
        GameError::text(GameErrorKind::ManifestInvalid, "Game manifest is not valid JSON: " + manifest.error()));
  }
  // The digest is taken over the received bytes, not over the decoded records, so a change of
  // spacing or key order in the answer changes it.
  return FetchedManifest{std::move(*manifest), core::sha256_hex(body), std::move(parsed->host)};
}

}  // namespace

GameChannel game_channel_from_setting(std::string_view setting) {
  // The comparison is exact: "Beta" and an empty setting both mean stable.
  return setting == "beta" ? GameChannel::Beta : GameChannel::Stable;
}

std::string stable_manifest_url(const GameEndpoints& endpoints) {
  std::string url = core::env_path("TESK_GAME_MANIFEST_URL").value_or(endpoints.stable_manifest_url);
  // An address that already has a query is extended: "m.json" gets "?launcher=", while
  // "m.json?x=1" gets "&launcher=".
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += "launcher=";
  url += kManifestLauncherVersion;
  url += "&platform=";
  url += kManifestPlatform;
  return url;
}

std::expected<FetchedManifest, GameError> fetch_game_manifest(GameChannel channel) {
  return fetch_game_manifest(channel, core::http_client(), GameEndpoints{});
}

std::expected<FetchedManifest, GameError> fetch_game_manifest(GameChannel channel, const core::HttpClient& client,
                                                              const GameEndpoints& endpoints,
                                                              const ManifestLimits& limits) {
  if (channel == GameChannel::Beta) {
    // Never the stable files the user did not choose.
    return std::unexpected(GameError::text(GameErrorKind::BetaUnavailable, std::string(kBetaUnavailableText)));
  }
  return fetch_stable(client, endpoints, limits);
}

std::expected<FetchedManifest, GameError> fetch_game_manifest(BetaClient* beta, const core::HttpClient& client,
                                                              const GameEndpoints& endpoints) {
  // The pointer alone chooses the channel here, so a job that wants beta must not pass null: it
  // would get the stable manifest, not BetaUnavailable as from the overload above.
  if (beta != nullptr) return fetch_beta_manifest(*beta);
  return fetch_stable(client, endpoints, ManifestLimits{});
}

}  // namespace tesk::game
