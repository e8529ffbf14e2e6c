/*
 * Carries a pending update from the page's request to the launcher's exit. start_update claims the
 * busy flags, copies the pending update and the account, and starts a detached thread on
 * run_self_update. That thread lets UpdateRun recheck a beta offer, download the installer, look
 * at its header and start the helper, then turns the result into events. The thread and
 * cancel_update share only the cancel flag kept in UpdateState. The helper waits for this process
 * to end, so a successful run has to be followed by the exit.
 */
#include "update/self_update.h"

#include <fstream>
#include <thread>

#include "accounts/session.h"
#include "accounts/store.h"
#include "core/ascii.h"
#include "core/core.h"
#include "core/paths.h"
#include "core/url_policy.h"
#include "game/beta/beta.h"
#include "game/beta/beta_text.h"
#include "game/files/download.h"
#include "game/spawn_thread.h"
#include "update/installer_helper.h"
#include "update/update_check.h"
#include "update/update_events.h"
#include "update/update_manifest.h"
#include "update/update_state.h"

namespace tesk::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUpdateFailed = "update.failed";
constexpr std::string_view kUpdateCancelled = "update.cancelled";

using Step = core::Result<void>;

// Gives the same code and text that check_update reports for a candidate without a usable
// installer.
core::CommandError no_verified_installer() { return core::error_text(kCheckFailed, kNoVerifiedInstallerText); }

// The caller must hold the busy lock, or another action could start between this answer and the
// setting of updating.
bool busy_any(const core::BusyFlags& flags) {
  return flags.launching || flags.running || flags.repairing || flags.moving || flags.updating || flags.signingIn;
}

// Whether the pending update may start for this channel and account.
bool may_start(const UpdateInfo& pending, const std::string& channel, const std::optional<accounts::Account>& account) {
  // A stable update needs no account, and it may start on either channel.
  if (pending.channel == "stable") return true;
  if (pending.channel != "beta") return false;
  // A beta offer belongs to the account that checked for it. beta_step stored that account's uuid
  // in plain form, so the current one is converted the same way before comparing. Switching the
  // account or leaving the beta channel after the check therefore ends in "update.none".
  return channel == "beta" && account && account->kind == accounts::AccountKind::Microsoft && pending.accountUuid &&
         *pending.accountUuid == game::beta_text::plain_uuid(account->uuid);
}

// Two missing objects count as equal, one missing object does not. Reading b is valid in the last
// part because a has a value there and both were just found to agree on that.
bool same_installer_object(const std::optional<InstallerObject>& a, const std::optional<InstallerObject>& b) {
  return a.has_value() == b.has_value() && (!a || (a->sha256 == b->sha256 && a->size == b->size));
}

// What the download fetches.
struct InstallerSource {
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
};

// Beta refusals keep their own codes for the page, and a cancelled download gets the code that
// run_self_update looks for. Other failures become "update.failed" with the download's text as
// detail.
core::CommandError download_error(const game::GameError& error) {
  if (error.kind == game::GameErrorKind::BetaDenied || error.kind == game::GameErrorKind::BetaUnavailable)
    return game::beta_error_for_update(error);
  if (error.kind == game::GameErrorKind::Cancelled) return core::error_key(kUpdateCancelled);
  return core::error_string(kUpdateFailed, game::game_error_text(error));
}

// The first bytes of an executable this system runs: an ELF header or "#!".
Step check_installer_magic(const fs::path& installer) {
  std::ifstream file(installer, std::ios::binary);
  if (!file)
    return std::unexpected(core::error_io(kUpdateFailed, std::make_error_code(std::errc::no_such_file_or_directory)));
  char bytes[4] = {};
  file.read(bytes, sizeof bytes);
  // Uses the count really read, so a file shorter than four bytes is compared by what it has and
  // the zeroed rest of the buffer is left out.
  const std::string_view head(bytes, static_cast<std::size_t>(file.gcount()));
  // Tests bad() and not fail(): a short file also sets the fail bit, and that is a wrong
  // installer, not a read error.
  if (file.bad()) return std::unexpected(core::error_io(kUpdateFailed, std::make_error_code(std::errc::io_error)));
  // The literal is split because E is a hex digit too: written in one piece, the escape would take
  // it in as part of the number.
  if (head.starts_with("\x7f"
                       "ELF") ||
      head.starts_with("#!"))
    return {};
  return std::unexpected(core::error_text(kUpdateFailed, kInvalidInstallerText));
}

// One attempt at an update. It keeps references to its arguments, so it must not outlive the call
// that made it. The steps depend on their order: recheck_beta fills beta_, which installer_source
// and download then use.
class UpdateRun {
 public:
  UpdateRun(core::AppHandle& app, core::Core& core, const UpdateServices& services, const UpdateInfo& info,
            const std::optional<accounts::Account>& account, const core::CancelFlag& cancel)
      : app_(app), core_(core), services_(services), info_(info), account_(account), cancel_(cancel) {}

  Step run() {
    // Has to come first for beta, since installer_source dereferences beta_ without a check.
    if (info_.channel == "beta")
      if (auto checked = recheck_beta(); !checked) return checked;
    const auto executable = services_.executable ? services_.executable() : std::nullopt;
    if (!executable)
      return std::unexpected(core::error_io(kUpdateFailed, std::make_error_code(std::errc::no_such_file_or_directory)));
    // Checked before anything is downloaded. The helper script later starts a file of this name
    // from the install folder.
    if (!accounts::equals_ignore_ascii_case(executable->filename().string(), kInstalledExecutableName))
      return std::unexpected(core::error_key("update.notInstalled"));
    const fs::path folder = update_cache_folder(info_);

    auto source = installer_source();
    if (!source) return std::unexpected(std::move(source.error()));
    // Applies to both channels, so a beta URL built from the service passes the same URL check as
    // one from the stable manifest. A size of zero counts as no installer.
    if (!is_sha256_text(source->sha256) || source->size == 0 || !core::check_url_allowed(source->url))
      return std::unexpected(no_verified_installer());

    // The digest is lowered so that two spellings of the same hash lead to the same file.
    const fs::path installer = folder / ("installer-" + core::lowered_ascii(source->sha256));
    if (auto fetched = download(*source, installer); !fetched) return fetched;
    app_.set_taskbar_progress({core::TaskbarProgress::State::Indeterminate, 0});
    emit_update_event(app_, UpdateEvent::of(UpdateEvent::Type::Verifying));
    if (auto magic = check_installer_magic(installer); !magic) return magic;
    // The last point where a cancel is honoured. Once the helper has started, setting the flag no
    // longer stops the update.
    if (cancel_->load()) return std::unexpected(core::error_key(kUpdateCancelled));

    auto request = helper_request_for_self(*executable, installer, folder, source->sha256);
    if (!request) return std::unexpected(core::error_string("update.notWritable", std::move(request.error())));
    if (services_.helper_parent) {
      request->parent_id = services_.helper_parent->first;
      request->parent_start = services_.helper_parent->second;
    }
    // Returns after the helper has signalled that it is ready. From then on the script polls for
    // this process to end, 900 times with 0.1 s between, so it gives up after about 90 seconds.
    if (auto started = start_installer_helper(*request, services_.helper); !started)
      return std::unexpected(core::error_string("update.notWritable", std::move(started.error())));
    return {};
  }

 private:
  // Fetches the manifest again with a renewed session, because the offer may have changed or been
  // withdrawn since the check.
  Step recheck_beta() {
    if (!account_) return std::unexpected(core::error_key(kBetaDenied));
    auto renewed = accounts::ensure_account_session(app_, core_, *account_, false, *services_.sessions);
    if (!renewed) return std::unexpected(core::error_key(kBetaUnavailable));
    auto client = game::beta_client(*renewed, services_.beta);
    if (!client) return std::unexpected(game::beta_error_for_update(client.error()));
    auto fresh = fetch_beta_launcher_manifest(**client);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    // Any difference stops the update with a check error, so the player never gets another
    // installer than the one offered.
    if (fresh->latestVersion != info_.latestVersion || fresh->sha256 != info_.sha256 || fresh->size != info_.size ||
        fresh->downloadUrl != info_.downloadUrl ||
        !same_installer_object(fresh->installerObject, info_.installerObject))
      return std::unexpected(core::error_key(kCheckFailed));
    // Set only once the manifest has matched; the installer URL and the download then use this
    // same client.
    beta_ = *client;
    return {};
  }

  core::Result<InstallerSource> installer_source() {
    if (info_.channel != "beta") {
      if (!info_.installer) return std::unexpected(no_verified_installer());
      return InstallerSource{info_.installer->url, info_.installer->sha256, info_.installer->size};
    }
    if (!info_.installerObject) return std::unexpected(no_verified_installer());
    // The hash becomes part of the request path, so it must be exactly 64 lower-case hex digits
    // before the URL is built.
    const std::string sha = core::lowered_ascii(info_.installerObject->sha256);
    if (!game::beta_text::is_hex(sha, 64, game::beta_text::HexCase::Lower))
      return std::unexpected(core::error_key(kBetaUnavailable));
    auto url = game::beta_url(*beta_, "/v1/beta/launcher/installers/sha256/" + sha + ".exe");
    if (!url) return std::unexpected(game::beta_error_for_update(url.error()));
    return InstallerSource{*url, sha, info_.installerObject->size};
  }

  // Passes the expected digest and size to download_file; run() itself compares neither. The
  // helper script hashes the file again just before running it.
  Step download(const InstallerSource& source, const fs::path& installer) {
    game::DownloadRequest request;
    request.url = source.url;
    request.target = installer;
    request.sha256 = source.sha256;
    request.name = "launcher installer";
    request.size = source.size;
    request.executable = true;
    UpdateProgress progress(app_, [] { return std::chrono::steady_clock::now(); });
    game::DownloadOptions options;
    // beta_ is empty on the stable channel, which leaves the default sender in place.
    if (beta_) options.sender = game::beta_download_sender(beta_);
    auto fetched = game::download_file(
        request, [&](std::uint64_t done, std::uint64_t total) { progress(done, total); },
        [] { return std::expected<void, game::GameError>(); }, *cancel_, options);
    // A cancel during the download arrives here as an error and leaves with the cancelled code.
    if (!fetched) return std::unexpected(download_error(fetched.error()));
    return {};
  }

  core::AppHandle& app_;
  core::Core& core_;
  const UpdateServices& services_;
  const UpdateInfo& info_;
  const std::optional<accounts::Account>& account_;
  const core::CancelFlag& cancel_;
  // Null unless recheck_beta has succeeded.
  game::BetaClientPtr beta_;
};

}  // namespace

// Channel and version are both in the path, so a stable and a beta release with the same number do
// not share a folder.
fs::path update_cache_folder(const UpdateInfo& info) {
  return core::data_root() / "update-cache" / "next" / info.channel / info.latestVersion;
}

// Decides under the busy lock and returns once the thread is started; later failures reach the
// page as events only. The update state, config and accounts are read while busy is held, the same
// nesting that check_update uses, so keep that order when adding locks.
core::Result<void> start_update(core::AppHandle& app, std::shared_ptr<core::Core> core,
                                std::shared_ptr<const UpdateServices> services) {
  auto busy = core->busy.lock();
  if (busy_any(*busy)) return std::unexpected(core::error_key("busy"));
  busy->updating = true;
  auto pending = core->update->with([](const UpdateState& state) { return state.pending; });
  const std::string channel = core->config.with([](const core::Config& config) { return config.launcherChannel; });
  auto account = core->accounts->with(
      [](const accounts::AccountStore& store) { return accounts::clone_account(accounts::current_account(store)); });
  if (!pending || !may_start(*pending, channel, account)) {
    // Without this reset a refused start would leave updating set, and later attempts would answer
    // "busy".
    busy->updating = false;
    return std::unexpected(core::error_key("update.none"));
  }
  // The updating flag now guards the run, so the lock itself can go before the thread starts.
  busy.unlock();

  auto cancel = core::make_cancel_flag();
  // Stored before the thread exists, so a cancel sent right after this call returns finds the
  // flag.
  core->update->with([&](UpdateState& state) { state.cancel = cancel; });
  // The thread shares ownership of core and services and has its own copies of the update and
  // account. The app is held by reference and must outlive the thread.
  game::spawn_thread([&app, core = std::move(core), services = std::move(services), info = std::move(*pending),
                      account = std::move(account), cancel] {
    run_self_update(app, *core, *services, info, account, cancel);
  }).detach();
  return {};
}

// Only raises the flag; the update thread notices it during the download or at its check before
// the helper starts, and reports the cancel itself.
void cancel_update(core::Core& core) {
  core.update->with([](UpdateState& state) {
    if (state.cancel) (*state.cancel)->store(true);
  });
}

void run_self_update(core::AppHandle& app, core::Core& core, const UpdateServices& services, const UpdateInfo& info,
                     const std::optional<accounts::Account>& account, const core::CancelFlag& cancel) {
  const Step outcome = UpdateRun(app, core, services, info, account, cancel).run();
  // Dropping the flag makes a later cancel_update do nothing.
  core.update->with([](UpdateState& state) { state.cancel.reset(); });
  // Cleared before "restarting" and the short wait: no launch can start in
  // that gap, since the page's only way to one is behind the update sheet,
  // which stays up and cannot be closed from "verifying" on.
  core.busy.lock()->updating = false;
  if (outcome) {
    app.set_taskbar_progress({core::TaskbarProgress::State::Indeterminate, 0});
    emit_update_event(app, UpdateEvent::of(UpdateEvent::Type::Restarting));
    std::this_thread::sleep_for(services.exit_delay);
    // exit_app may be empty, and then the process goes on running after the delay.
    if (services.exit_app) services.exit_app(app);
    return;
  }
  // Cancelling is an outcome of its own: the taskbar state is cleared and no failure is shown.
  if (outcome.error().code == kUpdateCancelled) {
    app.set_taskbar_progress({core::TaskbarProgress::State::None, 0});
    emit_update_event(app, UpdateEvent::of(UpdateEvent::Type::Cancelled));
    return;
  }
  app.set_taskbar_progress({core::TaskbarProgress::State::Error, 0});
  UpdateEvent failed = UpdateEvent::of(UpdateEvent::Type::Failed);
  failed.failure = outcome.error();
  emit_update_event(app, failed);
}

}  // namespace tesk::update
