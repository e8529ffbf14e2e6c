#pragma once
// The beta service's client. The service hands its files only to players who
// prove their Minecraft identity: a challenge, the game session server's join
// call with the player's token, and a session request turn that token into a
// short-lived bearer. Every beta download goes through beta_request, which
// sends the bearer only to the service's own origin and a fixed set of paths,
// renews it once after a 401 and gives up for good after a 403.
//
// One client per job (launch, check, repair, update), shared by its threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account.h"
#include "core/app_handle.h"
#include "core/errors.h"
#include "core/http_client.h"
#include "core/url_policy.h"
#include "game/beta/beta_endpoints.h"
#include "game/files/download.h"
#include "game/files/manifest.h"
#include "game/game_error.h"

namespace tesk::core {
struct Core;
}
namespace tesk::accounts {
struct SessionServices;
}

namespace tesk::game {

inline constexpr std::string_view kBetaDeniedText = "Beta access denied or expired";
inline constexpr std::string_view kBetaUnavailableText = "Beta service unavailable";
// The challenge and the grant are small; a longer answer is refused.
inline constexpr std::size_t kMaxBetaRecordBytes = 16384;
// A bearer is used at most this long, and stops this much before its end.
inline constexpr std::chrono::milliseconds kMaxBetaGrantLifetime{300000};
inline constexpr std::chrono::milliseconds kBetaGrantMargin{500};
inline constexpr std::uint64_t kMaxBetaManifestBytes = 16ull * 1024 * 1024;

// The answer of the challenge request.
struct Challenge {
  std::string ticket;    // 1 to 512 bytes, no control characters
  std::string serverId;  // 40 hex digits
  std::uint64_t expiresInMs = 0;
};

// The answer of the session request.
struct Grant {
  std::string bearer;  // 64 hex digits
  std::string uuid;    // the account's
  std::uint64_t expiresInMs = 0;
};

struct BetaClient {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  core::ParsedUrl base;  // an origin with the path "/"
  std::string join;
  accounts::Account account;
  std::unique_ptr<core::HttpClient> http;
  Clock now = [] { return std::chrono::steady_clock::now(); };

  struct StoredGrant {
    std::string bearer;
    std::chrono::steady_clock::time_point until;
  };
  // Held across the three requests of the access flow, never across a beta request.
  std::mutex grant_mutex;
  std::optional<StoredGrant> grant;
  // One-way: once set, every request fails at once with BetaDenied.
  std::atomic<bool> denied{false};
};

using BetaClientPtr = std::shared_ptr<BetaClient>;

// The service's answers as records: exactly the three keys (others ignored),
// none repeated, each value within its rules; none otherwise. A grant must be
// for the account's uuid.
[[nodiscard]] std::optional<Challenge> read_challenge(std::string_view body);
[[nodiscard]] std::optional<Grant> read_grant(std::string_view body, std::string_view account_uuid);

// A client for the Microsoft account on the built-in endpoints (or the given
// ones). BetaDenied for an offline account or one without a token;
// BetaUnavailable when the base URL is not an https origin with the path "/".
[[nodiscard]] std::expected<BetaClientPtr, GameError> beta_client(const accounts::Account& account,
                                                                  const BetaEndpoints& endpoints = {});

// The client's HTTP client: the launcher's user agent, 8 s to connect, 30 s
// for an answer and for each read of its body, no redirects.
[[nodiscard]] std::unique_ptr<core::HttpClient> beta_http_client();

// The absolute URL of a path on the service.
[[nodiscard]] std::expected<std::string, GameError> beta_url(const BetaClient& client, std::string_view path);
// The URL of the launcher file with this digest (64 lower-case hex digits).
[[nodiscard]] std::expected<std::string, GameError> check_sha256_hex(const BetaClient& client, std::string_view sha256);

// BetaUnavailable unless the URL lies on the service's origin, without
// credentials, query or fragment, at one of the allowed paths. Nothing is
// sent. Answers the URL as it is to be sent.
[[nodiscard]] std::expected<std::string, GameError> check_beta_request_url(const BetaClient& client,
                                                                           std::string_view url);

// A bearer for the next request: the stored one while it lasts and is not the
// rejected one, else a fresh one from the access flow.
[[nodiscard]] std::expected<std::string, GameError> ensure_beta_grant(BetaClient& client,
                                                                      std::optional<std::string_view> rejected);

// A GET of an allowed URL with the bearer (and "Range: bytes=<offset>-" when
// an offset is given), streamed to the handler. 401 and 403 are handled here
// and never reach the handler; every other answer is the caller's to judge.
[[nodiscard]] std::expected<core::HttpResponseHead, GameError> beta_stream(BetaClient& client, std::string_view url,
                                                                           std::optional<std::uint64_t> offset,
                                                                           const core::HttpStreamHandler& handler);
// beta_stream with the whole body collected.
[[nodiscard]] std::expected<core::HttpResponse, GameError> beta_request(BetaClient& client, std::string_view url,
                                                                        std::optional<std::uint64_t> offset);

// Sends download_file's requests through the client; the range it asks for
// becomes the offset.
[[nodiscard]] DownloadSender beta_download_sender(BetaClientPtr client);

// The beta manifest: "/v1/beta/manifest", at most 16 MiB, channel "beta-runtime".
[[nodiscard]] std::expected<FetchedManifest, GameError> fetch_beta_manifest(BetaClient& client);

// "update.betaDenied" for BetaDenied, "update.betaUnavailable" for anything else.
[[nodiscard]] core::CommandError beta_error_for_update(const GameError& error);

// The channel step of the launch: a client for "beta", none for "stable";
// BetaUnavailable "Unknown game channel" for anything else.
[[nodiscard]] std::expected<BetaClientPtr, GameError> beta_client_for_channel(
    std::string_view channel, const std::optional<accounts::Account>& account, const BetaEndpoints& endpoints = {});

// The channel step of the check and the repair: the configured channel and the
// current account, renewed first on the beta channel.
[[nodiscard]] std::expected<BetaClientPtr, GameError> channel_client(core::AppHandle& app, core::Core& core,
                                                                     const accounts::SessionServices& sessions,
                                                                     const BetaEndpoints& endpoints = {});

}  // namespace tesk::game
