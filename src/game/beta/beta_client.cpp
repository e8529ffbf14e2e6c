// Making a beta client, the URLs it may ask for, and its failures as the
// launcher update's message keys.

#include <array>
#include <optional>
#include <string>

#include "core/ascii.h"
#include "core/paths.h"
#include "core/url_policy.h"
#include "game/beta/beta.h"
#include "game/beta/beta_testing.h"
#include "game/beta/beta_text.h"

namespace tesk::game {
namespace {

// The URL checks below share this one error, so a caller cannot tell from it whether parsing, the
// origin or the path was refused.
GameError unavailable() { return GameError::text(GameErrorKind::BetaUnavailable, std::string(kBetaUnavailableText)); }

bool is_loopback_host(std::string_view host) { return host == "127.0.0.1" || host == "[::1]" || host == "::1"; }

// A normalised URL's origin and path, read from its text
// "scheme://authority/path?query" (credentials and fragments are refused
// before this is used).
struct UrlParts {
  // The three are views, mostly into the ParsedUrl's text, so that object must outlive the parts
  // and stay unmoved while they are read. An IPv6 host keeps its brackets here.
  std::string_view host;
  std::string_view port;
  std::string_view path;
  bool has_query = false;
};

std::string_view default_port(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

std::optional<UrlParts> split_url(const core::ParsedUrl& url) {
  const std::string_view text = url.text;
  const auto separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(separator + 3);
  const auto authority_end = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authority_end);
  // substr throws when it starts past the end, so a URL that stops after the authority needs the
  // empty tail chosen explicitly.
  const std::string_view tail =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  UrlParts parts;
  // An IPv6 address holds colons of its own, so the port's colon is searched only after the "]".
  // "[::1]:8080" gives host "[::1]" and port "8080"; "example.com" has no colon and keeps its
  // whole authority as the host.
  const auto host_end = authority.starts_with('[') ? authority.find(']') : authority.rfind(':');
  if (authority.starts_with('[') && host_end == std::string_view::npos) return std::nullopt;
  const auto colon = authority.starts_with('[') ? authority.find(':', host_end) : host_end;
  parts.host = authority.substr(0, colon);
  parts.port = colon == std::string_view::npos ? default_port(url.scheme) : authority.substr(colon + 1);
  // "host:" with nothing after the colon means the default port, just like "host" alone.
  if (parts.port.empty()) parts.port = default_port(url.scheme);
  const auto query = tail.find('?');
  parts.path = tail.substr(0, query);
  if (parts.path.empty()) parts.path = "/";
  parts.has_query = query != std::string_view::npos;
  return parts;
}

// "<prefix><sha><suffix>" with a lower-case digest.
bool is_digest_path(std::string_view path, std::string_view prefix, std::string_view suffix) {
  // The exact length leaves room for 64 characters and nothing else between prefix and suffix, so
  // no further folder or second extension fits; with ".zip" the path is the prefix plus 68
  // characters. It also keeps the substr below in range.
  if (!path.starts_with(prefix) || !path.ends_with(suffix) || path.size() != prefix.size() + 64 + suffix.size())
    return false;
  return beta_text::is_hex(path.substr(prefix.size(), 64), 64, beta_text::HexCase::Lower);
}

// Whole paths are matched, so "/v1/beta/manifest/" with a trailing slash is refused. The challenge
// and session paths are absent because the access flow builds those URLs itself and sends no
// bearer with them.
bool is_allowed_path(std::string_view path) {
  if (path == "/v1/beta/manifest" || path == "/v1/beta/launcher/manifest") return true;
  // "/v1/beta/files/game/objects/sha256/<xx>/<sha>": <xx> is the digest's start.
  constexpr std::string_view kObjects = "/v1/beta/files/game/objects/sha256/";
  // The length is tested before the index, which keeps the read of the slash inside the text. Two
  // folder characters, the slash and the digest make 67 characters after the prefix.
  if (path.starts_with(kObjects) && path.size() == kObjects.size() + 3 + 64 && path[kObjects.size() + 2] == '/') {
    const std::string_view folder = path.substr(kObjects.size(), 2);
    const std::string_view sha = path.substr(kObjects.size() + 3);
    // The folder needs no hex test of its own: it must equal the start of a digest already known
    // to be lower-case hex. "ab/ab…" passes, "AB/ab…" and "cd/ab…" do not.
    return beta_text::is_hex(sha, 64, beta_text::HexCase::Lower) && sha.starts_with(folder);
  }
  return is_digest_path(path, "/v1/beta/files/game/bootstrap/sha256/", ".zip") ||
         is_digest_path(path, "/v1/beta/launcher/files/sha256/", ".zip") ||
         is_digest_path(path, "/v1/beta/launcher/installers/sha256/", ".exe");
}

}  // namespace

namespace {

// The variable's URL when it names this machine.
std::optional<std::string> loopback_url_from_env(const char* name) {
  // The text is answered as it was written, not normalised. Its scheme is not judged here; for the
  // base URL, beta_client does that.
  auto value = core::env_path(name);
  if (!value) return std::nullopt;
  const auto parsed = core::parse_url(*value);
  if (!parsed || !is_loopback_host(parsed->host)) return std::nullopt;
  return value;
}

}  // namespace

BetaEndpoints beta_endpoints_from_env() {
  auto base = loopback_url_from_env("TESK_BETA_URL");
  auto join = loopback_url_from_env("TESK_JOIN_URL");
  const BetaEndpoints built_in;
  // With neither variable usable the built-in endpoints go out unchanged, so plain http stays off.
  // With only one usable, the other address keeps its built-in value.
  if (!base && !join) return built_in;
  return loopback_beta_endpoints(base.value_or(built_in.base()), join.value_or(built_in.join()));
}

// The flag alone opens nothing: beta_client still wants a loopback host before it takes an http
// base.
BetaEndpoints loopback_beta_endpoints(std::string base, std::string join) {
  BetaEndpoints endpoints;
  endpoints.base_ = std::move(base);
  endpoints.join_ = std::move(join);
  endpoints.loopback_http_ = true;
  return endpoints;
}

std::unique_ptr<core::HttpClient> beta_http_client() {
  core::HttpClientOptions options;
  options.connect_timeout = std::chrono::milliseconds(8000);
  options.read_timeout = std::chrono::milliseconds(30000);
  // A redirect could lead to a URL that check_beta_request_url never saw. Unfollowed, a 3xx is an
  // ordinary status, which the access flow treats as unavailable.
  options.follow_redirects = false;
  return std::make_unique<core::HttpClient>(options);
}

std::expected<BetaClientPtr, GameError> beta_client(const accounts::Account& account, const BetaEndpoints& endpoints) {
  // The account is judged before the endpoints, so an offline player gets BetaDenied even when the
  // base URL is unusable as well. A token of "0" counts as none.
  if (account.kind == accounts::AccountKind::Offline || account.accessToken.empty() || account.accessToken == "0")
    return std::unexpected(GameError::text(GameErrorKind::BetaDenied, std::string(kBetaDeniedText)));

  auto base = core::parse_url(endpoints.base());
  if (!base || !base->user.empty() || base->password || base->fragment) return std::unexpected(unavailable());
  const bool secure = base->scheme == "https";
  const bool loopback = endpoints.allows_loopback_http() && base->scheme == "http" && is_loopback_host(base->host);
  const auto parts = split_url(*base);
  if ((!secure && !loopback) || base->host.empty() || !parts || parts->path != "/" || parts->has_query ||
      endpoints.base().find('?') != std::string::npos)
    return std::unexpected(unavailable());

  auto client = std::make_shared<BetaClient>();
  // The parts are views into this URL's text, so they must not be read after the move.
  client->base = std::move(*base);
  client->join = endpoints.join();
  // The client works on its own copy of the account, token included. Nothing is requested yet; the
  // first bearer is fetched by ensure_beta_grant.
  client->account = account;
  client->http = beta_http_client();
  return client;
}

// Only resolves the path against the base; whether a bearer may go there is
// check_beta_request_url's decision.
std::expected<std::string, GameError> beta_url(const BetaClient& client, std::string_view path) {
  auto resolved = core::resolve_url(client.base, path);
  if (!resolved) return std::unexpected(unavailable());
  return std::move(resolved->text);
}

std::expected<std::string, GameError> check_sha256_hex(const BetaClient& client, std::string_view sha256) {
  // The digest becomes part of a path, so the strict test also keeps slashes and dots out of it.
  // The URL built below has a form that is_allowed_path accepts.
  if (!beta_text::is_hex(sha256, 64, beta_text::HexCase::Lower)) return std::unexpected(unavailable());
  return beta_url(client, "/v1/beta/launcher/files/sha256/" + std::string(sha256) + ".zip");
}

std::expected<std::string, GameError> check_beta_request_url(const BetaClient& client, std::string_view url) {
  // Any "?" is a query, even an empty one that the parser would drop.
  if (url.find('?') != std::string_view::npos) return std::unexpected(unavailable());
  const auto parsed = core::parse_url(url);
  if (!parsed || !parsed->user.empty() || parsed->password || parsed->fragment) return std::unexpected(unavailable());
  const auto parts = split_url(*parsed);
  const auto base = split_url(client.base);
  if (!parts || !base || parts->has_query || parsed->scheme != client.base.scheme ||
      !core::equals_ignoring_ascii_case(parts->host, base->host) || parts->port != base->port ||
      !is_allowed_path(parts->path))
    return std::unexpected(unavailable());
  // The normalised text is the one that was judged; sending the caller's own spelling instead
  // would bypass what was compared here.
  return parsed->text;
}

core::CommandError beta_error_for_update(const GameError& error) {
  return core::error_key(error.kind == GameErrorKind::BetaDenied ? "update.betaDenied" : "update.betaUnavailable");
}

}  // namespace tesk::game
