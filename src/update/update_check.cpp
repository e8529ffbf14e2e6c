/*
 * Finds the newest release this player may install and records it as the pending update.
 * check_update clears the old offer and raises a generation number, asks the stable source, asks
 * the beta service when that channel is selected, and compares the candidates. The network calls
 * run without the busy lock, so the generation and channel are compared again before a result is
 * stored. The beta part also holds the signingIn flag while it uses the account.
 */
#include "update/update_check.h"

#include <thread>

#include "accounts/session.h"
#include "accounts/store.h"
#include "core/ascii.h"
#include "core/core.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/url_policy.h"
#include "game/beta/beta_text.h"
#include "update/update_manifest.h"
#include "update/update_state.h"
#include "update/version_order.h"

namespace tesk::update {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMaxBetaLauncherManifestBytes = 65536;
// With a poll every 100 ms this allows about 300 tries before the check gives up on another
// sign-in.
constexpr auto kSignInWait = 30s;
constexpr auto kSignInPoll = 100ms;

std::string launcher_channel(core::Core& core) {
  return core.config.with([](const core::Config& config) { return config.launcherChannel; });
}

// What one channel's step produced.
struct ChannelOutcome {
  // Both members stay empty when the channel has nothing to offer, which is not an error.
  std::optional<UpdateInfo> candidate;
  std::optional<core::CommandError> error;
};

ChannelOutcome stable_step(const UpdateServices& services) {
  auto body = get_json(stable_manifest_url(), kCheckFailed, services.pause);
  if (!body) return {std::nullopt, std::move(body.error())};
  // A missing or blank body means that no release is published.
  if (!*body || core::trim_unicode_whitespace(**body).empty()) return {};
  auto info = parse_update_manifest(**body);
  if (!info) return {std::nullopt, std::move(info.error())};
  // Set here whatever the document says, since the version comparison and may_start both rely on
  // it.
  info->channel = "stable";
  return {std::move(*info), std::nullopt};
}

ChannelOutcome failed(std::string_view code) { return {std::nullopt, core::error_key(code)}; }

// Holds signingIn for this check while it talks to the beta service.
ChannelOutcome beta_step(core::AppHandle& app, core::Core& core, const UpdateServices& services,
                         const std::string& channel, std::uint64_t generation) {
  const auto started = services.sign_in_clock.now();
  std::optional<accounts::Account> account;
  // Each round takes the lock anew and repeats the channel and generation tests, so a check that
  // was overtaken while waiting leaves with an empty outcome and does not touch signingIn.
  while (true) {
    auto busy = core.busy.lock();
    if (launcher_channel(core) != channel) return {};
    if (core.update->with([](const UpdateState& state) { return state.generation; }) != generation) return {};
    if (busy->signingIn) {
      // Released before sleeping, or the sign-in being waited for could not clear its flag.
      busy.unlock();
      if (services.sign_in_clock.now() - started >= kSignInWait) return failed(kBetaUnavailable);
      services.sign_in_clock.sleep(kSignInPoll);
      continue;
    }
    if (auto guarded = core::login_guard(*busy); !guarded) return {std::nullopt, std::move(guarded.error())};
    account = core.accounts->with(
        [](const accounts::AccountStore& store) { return accounts::clone_account(accounts::current_account(store)); });
    // From here on this check owns signingIn, so leaving early has to clear it.
    if (!account || account->kind == accounts::AccountKind::Offline) {
      busy->signingIn = false;
      return failed(kBetaDenied);
    }
    break;
  }

  // The lambda gathers the returns of the beta work, so that the flag is cleared in one place
  // after it. A return placed outside it would leave signingIn set and block later sign-ins.
  ChannelOutcome outcome = [&]() -> ChannelOutcome {
    auto renewed = accounts::ensure_account_session(app, core, std::move(*account), false, *services.sessions);
    if (!renewed) return failed(kBetaUnavailable);
    auto client = game::beta_client(*renewed, services.beta);
    if (!client) return {std::nullopt, game::beta_error_for_update(client.error())};
    auto info = fetch_beta_launcher_manifest(**client);
    if (!info) return {std::nullopt, std::move(info.error())};
    info->channel = "beta";
    // Ties the offer to this account; may_start compares it with the account in use when the
    // update is started.
    info->accountUuid = game::beta_text::plain_uuid(renewed->uuid);
    return {std::move(*info), std::nullopt};
  }();
  core.busy.lock()->signingIn = false;
  return outcome;
}

// The installer a candidate must carry; its size when it does.
std::optional<std::uint64_t> verified_installer_size(const UpdateInfo& info) {
  // Beta offers name an object by hash and size, and its URL is built later, so only stable ones
  // have a URL to check here.
  if (info.channel == "beta") {
    const auto& object = info.installerObject;
    if (!object || !is_sha256_text(object->sha256) || object->size == 0) return std::nullopt;
    return object->size;
  }
  const auto& installer = info.installer;
  if (!installer || !core::check_url_allowed(installer->url) || !is_sha256_text(installer->sha256) ||
      installer->size == 0)
    return std::nullopt;
  return installer->size;
}

}  // namespace

std::string stable_manifest_url() {
  std::string url = core::env_path("TESK_UPDATE_URL").value_or(std::string(kStableManifestUrl));
  url += url.find('?') == std::string::npos ? "?" : "&";
  url += "current=" + std::string(kCurrentVersion) + "&platform=" + std::string(kPlatform);
  return url;
}

core::Result<UpdateInfo> fetch_beta_launcher_manifest(game::BetaClient& client) {
  const auto unavailable = [] { return std::unexpected(core::error_key(kBetaUnavailable)); };
  auto url = game::beta_url(client, "/v1/beta/launcher/manifest");
  if (!url) return std::unexpected(game::beta_error_for_update(url.error()));

  std::string body;
  bool too_long = false;
  core::HttpStreamHandler handler;
  // Lets any status through; it is judged after the stream has ended.
  handler.on_head = [](const core::HttpResponseHead&) { return true; };
  handler.on_data = [&](std::string_view chunk) {
    // Tested before appending, so body never grows past the limit: with 65000 bytes held, a chunk
    // of 1000 would make 66000, and the transfer stops.
    if (body.size() + chunk.size() > kMaxBetaLauncherManifestBytes) {
      too_long = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  auto head = game::beta_stream(client, *url, std::nullopt, handler);
  // Stopping the transfer in on_data can also surface as a stream error; too_long tells that case
  // from a real connection failure.
  if (!head) return too_long ? unavailable() : std::unexpected(game::beta_error_for_update(head.error()));
  if (head->status < 200 || head->status > 299 || !core::is_valid_utf8(body)) return unavailable();

  auto info = parse_update_manifest(body);
  if (!info) return std::unexpected(std::move(info.error()));
  // Builds the URL the service itself would use for this digest. A manifest that names another
  // address is refused, so it cannot send the download elsewhere.
  auto own = game::check_sha256_hex(client, core::lowered_ascii(info->sha256));
  if (!own) return std::unexpected(game::beta_error_for_update(own.error()));
  if (info->downloadUrl != *own) return unavailable();
  return info;
}

core::Result<std::optional<UpdateInfo>> check_update(core::AppHandle& app, core::Core& core,
                                                     const UpdateServices& services) {
  std::string channel;
  std::uint64_t generation = 0;
  {
    // Channel, cleared offer and new generation change together under the busy lock. start_update
    // takes the same lock, so it sees either the old offer or none.
    auto busy = core.busy.lock();
    channel = launcher_channel(core);
    generation = core.update->with([](UpdateState& state) {
      state.pending.reset();
      return ++state.generation;
    });
  }

  // Asked on the beta channel too, because a stable release can be the newer one.
  ChannelOutcome stable = stable_step(services);
  ChannelOutcome beta;
  if (channel == "beta") beta = beta_step(app, core, services, channel, generation);

  std::optional<UpdateInfo> chosen;
  // Stable goes first, so a beta candidate wins only when it ranks as newer than the stable one.
  for (ChannelOutcome* outcome : {&stable, &beta}) {
    if (!outcome->candidate) continue;
    UpdateInfo& candidate = *outcome->candidate;
    if (!is_newer_release(candidate.latestVersion, candidate.channel, kCurrentVersion, kBuildChannel)) continue;
    const auto installer_size = verified_installer_size(candidate);
    if (!installer_size) {
      // Kept as this channel's error, which is returned only if the other channel offers nothing
      // either.
      outcome->error = core::error_text(kCheckFailed, kNoVerifiedInstallerText);
      continue;
    }
    if (chosen && !is_newer_release(candidate.latestVersion, candidate.channel, chosen->latestVersion, chosen->channel))
      continue;
    candidate.currentChannel = std::string(kBuildChannel);
    candidate.installerSize = installer_size;
    chosen = candidate;
  }

  // Comparing and storing happen under one lock, so a channel change or a newer check cannot slip
  // in between.
  auto busy = core.busy.lock();
  const bool current = launcher_channel(core) == channel && core.update->with([&](UpdateState& state) {
    if (state.generation != generation) return false;
    if (chosen) state.pending = chosen;
    return true;
  });
  if (!current) return std::optional<UpdateInfo>();
  // A usable offer hides an error from the other channel. With no offer, the beta error is
  // reported before the stable one.
  if (chosen) return chosen;
  if (beta.error) return std::unexpected(std::move(*beta.error));
  if (stable.error) return std::unexpected(std::move(*stable.error));
  return std::optional<UpdateInfo>();
}

}  // namespace tesk::update
