/*
 * Moves skin pictures between a Microsoft profile and the account's local cache. Inwards,
 * refresh_account_skin maps the profile's URL onto the configured texture base, downloads up to
 * the size cap, checks the PNG and only then stores it and renders the head. Outwards,
 * upload_account_skin wraps a PNG in a multipart form and turns refusals into message keys. The
 * inward path drops failures silently, while the upload returns them to its caller.
 */
#include "accounts/profile_skins.h"

#include <cstdio>
#include <random>

#include "accounts/account.h"
#include "accounts/microsoft_requests.h"
#include "accounts/skins.h"
#include "accounts/view.h"
#include "core/files.h"
#include "core/http_client.h"
#include "core/json_body.h"
#include "core/url_policy.h"

namespace tesk::accounts {
namespace {

constexpr std::string_view kCrlf = "\r\n";

// What follows the host (and port) of an absolute URL: its path and query.
std::string_view after_authority(std::string_view url) {
  const auto scheme_end = url.find("://");
  const auto authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const auto rest = url.find_first_of("/?", authority);
  return rest == std::string_view::npos ? std::string_view{} : url.substr(rest);
}

// The first kMaxSkinBytes of a successful answer; nothing on any failure.
std::optional<std::string> download_skin(const std::string& url) {
  core::HttpRequest request;
  request.url = url;
  std::string body;
  bool refused = false;
  bool full = false;
  core::HttpStreamHandler handler;
  handler.on_head = [&](const core::HttpResponseHead& head) {
    refused = !head.ok();
    return !refused;
  };
  handler.on_data = [&](std::string_view chunk) {
    // Takes only what still fits, so the body never outgrows the cap and the subtraction cannot
    // wrap. With 10 bytes of room, a chunk of 4096 adds 10.
    body.append(chunk.substr(0, kMaxSkinBytes - body.size()));
    full = body.size() == kMaxSkinBytes;
    return !full;
  };
  const auto head = core::http_client().stream(request, handler);
  // Once the cap is reached on_data itself asks for the stop, so a failed stream still counts as a
  // success when full is set. A picture cut this way is left for check_skin_png to judge.
  if (refused || (!head && !full)) return std::nullopt;
  return body;
}

// Nothing searches the PNG for the boundary; 64 random bits make a clash very unlikely. The number
// is padded to 16 hex digits, 255 becoming "00000000000000ff", and the 17th byte of the buffer
// holds the terminator.
std::string fresh_boundary() {
  std::random_device device;
  const std::uint64_t number = (static_cast<std::uint64_t>(device()) << 32) | device();
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(number));
  return std::string("----TeskLauncher") + digits;
}

core::CommandError upload_refusal(long status) {
  switch (status) {
    case 400:
    case 413:
    case 415:
      return core::error_key("skin.rejected");
    case 401:
      return core::error_key("skin.expired");
    case 429:
      return core::error_key("skin.tooOften");
    default:
      return core::error_string("skin.uploadFailed", "HTTP " + std::to_string(status));
  }
}

}  // namespace

std::optional<std::string> profile_skin_fetch_url(const MicrosoftEndpoints& endpoints, std::string_view skin_url) {
  std::string url(skin_url);
  if (url.starts_with("http://")) url.replace(0, 7, "https://");
  const auto parsed = core::check_url_allowed(url);
  if (!parsed || !equals_ignore_ascii_case(parsed->host, endpoints.texture_host)) return std::nullopt;
  // Scheme, host and port come from texture_base; the profile's URL contributes only its path and
  // query.
  return endpoints.texture_base + std::string(after_authority(parsed->text));
}

void refresh_account_skin(const MicrosoftEndpoints& endpoints, std::string_view name,
                          const std::optional<std::string>& skin_url) {
  if (!skin_url) return;
  const auto url = profile_skin_fetch_url(endpoints, *skin_url);
  if (!url) return;
  const auto png = download_skin(*url);
  if (!png) return;
  // The check stands before the write, so a broken or cut download does not replace a good cached
  // skin.
  const auto skin = check_skin_png(*png);
  if (!skin) return;
  const auto path = profile_skin_path(name);
  if (!path) return;
  (void)core::write_atomic(*path, *png);
  (void)render_head(name, *skin);
}

// The boundary is passed without its leading "--", which is added here for each delimiter; the
// last one also ends in "--". The empty line after each part's headers is required, as it marks
// where the content begins.
std::string skin_upload_body(std::string_view boundary, std::string_view png, bool slim) {
  std::string body;
  body.reserve(png.size() + 512);
  body.append("--").append(boundary).append(kCrlf);
  body.append("Content-Disposition: form-data; name=\"variant\"").append(kCrlf);
  body.append(kCrlf);
  body.append(slim ? "slim" : "classic").append(kCrlf);
  body.append("--").append(boundary).append(kCrlf);
  body.append("Content-Disposition: form-data; name=\"file\"; filename=\"skin.png\"").append(kCrlf);
  body.append("Content-Type: image/png").append(kCrlf);
  body.append(kCrlf);
  body.append(png);
  body.append(kCrlf);
  body.append("--").append(boundary).append("--").append(kCrlf);
  return body;
}

core::Result<std::optional<std::string>> upload_account_skin(const MicrosoftEndpoints& endpoints,
                                                             std::string_view access_token, std::string_view png,
                                                             bool slim) {
  // Made once and used twice: the header and the body must carry the same boundary, or the service
  // cannot split the parts.
  const std::string boundary = fresh_boundary();
  core::HttpRequest request;
  request.method = "POST";
  request.url = endpoints.minecraft_base + "/minecraft/profile/skins";
  request.headers = {{"Authorization", "Bearer " + std::string(access_token)},
                     {"Accept", "application/json"},
                     {"Content-Type", "multipart/form-data; boundary=" + boundary}};
  request.body = skin_upload_body(boundary, png, slim);
  const auto answer = core::http_client().send(request);
  if (!answer) return std::unexpected(core::error_http("login.network", answer.error()));
  if (!answer->ok()) return std::unexpected(upload_refusal(answer->head.status));
  const auto profile = core::parse_json_body(answer->body);
  // The upload has already been accepted here, so an answer that cannot be read is a success
  // without a URL.
  if (!profile.is_object()) return std::optional<std::string>();
  return active_skin_url(profile);
}

}  // namespace tesk::accounts
