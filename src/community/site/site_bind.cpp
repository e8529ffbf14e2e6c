/*
 * Runs one exchange with the community site in its own window and blocks until it has an outcome.
 * site_bind claims the slot in Core, gives the window a plan of handlers and waits in
 * wait_for_site; the navigate handler turns an address into a SiteResult and sends it through the
 * shared ResultChannel. Since the caller is blocked, the handlers must run on another thread.
 * Every exit after a successful claim has to empty the slot again.
 */
#include "community/site/site_bind.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "community/site/site_navigation.h"
#include "core/app_handle.h"
#include "core/core.h"
#include "core/digest.h"
#include "core/site_window.h"

namespace tesk::community {
namespace {

using core::NavigationVerdict;

// The one-window channel from the window's handlers to the waiting call. The
// window holds the sending side; when the window and its handlers are gone,
// the channel reads closed.
struct ResultChannel {
  // Guards result and closed, which the handlers write and the waiting call reads.
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<SiteResult> result;
  bool closed = false;

  void send(SiteResult value) {
    const std::scoped_lock lock(mutex);
    // The first result stands; a later navigation cannot replace it.
    if (!result) result = std::move(value);
    arrived.notify_all();
  }
  void close() {
    const std::scoped_lock lock(mutex);
    closed = true;
    arrived.notify_all();
  }
};

// Closes the channel when destroyed. It cannot be copied, so handlers share one through a
// shared_ptr and the channel closes when the last of them is gone.
struct ResultSender {
  std::shared_ptr<ResultChannel> channel;
  explicit ResultSender(std::shared_ptr<ResultChannel> to) : channel(std::move(to)) {}
  ~ResultSender() { channel->close(); }
  ResultSender(const ResultSender&) = delete;
  ResultSender& operator=(const ResultSender&) = delete;
};

core::CommandError site_error(const SiteError& error) {
  if (error.code == "NOT_LINKED") return core::error_key("bind.siteNotLinked");
  if (error.code == "OTHER_ACCOUNT") return core::error_key("bind.siteOtherAccount");
  if (error.code == "ALREADY_LINKED") return core::error_key("bind.siteAlreadyLinked");
  if (error.code == "EMAIL_REQUIRED") return core::error_key("bind.emailRequired");
  // Any other code is passed on as the detail of a general failure.
  return core::error_text("community.failed", error.code);
}

// Opens an address the site must not load in the default browser, when it is a web address.
void open_outside(core::AppHandle& app, const std::string& address) {
  const auto url = core::parse_url(address);
  if (url && (url->scheme == "http" || url->scheme == "https")) (void)app.open_url(address);
}

core::Result<std::optional<std::string>> wait_for_site(const std::shared_ptr<ResultChannel>& channel,
                                                       const core::CancelFlag& cancel, const SiteTimings& timings) {
  const auto began = std::chrono::steady_clock::now();
  std::unique_lock lock(channel->mutex);
  for (;;) {
    // A result ends the wait at once. Closing and cancelling do not satisfy the condition, so they
    // are noticed when the slice runs out, and the time limit can be overrun by about one slice.
    channel->arrived.wait_for(lock, timings.slice, [&] { return channel->result.has_value(); });
    // Looked at before closed and cancel, so a result that arrived just before the window went
    // away still counts.
    if (channel->result) break;
    if (channel->closed || cancel->load()) return std::unexpected(core::error_key("bind.siteClosed"));
    if (std::chrono::steady_clock::now() - began > timings.longest)
      return std::unexpected(core::error_key("bind.siteTimeout"));
  }
  const SiteResult result = *channel->result;
  lock.unlock();
  if (const auto* code = std::get_if<SiteLinkCode>(&result)) return std::optional<std::string>(code->code);
  // Unlinking succeeds without a code, hence an empty optional and not an error.
  if (std::holds_alternative<SiteUnlinked>(result)) return std::optional<std::string>();
  return std::unexpected(site_error(std::get<SiteError>(result)));
}

}  // namespace

core::Result<std::optional<std::string>> site_bind(core::AppHandle& app, core::Core& core,
                                                   const capes::OnlineIdentity& identity, std::string_view purpose,
                                                   std::string_view path, const SiteTimings& timings) {
  const std::string label(kSiteWindowLabel);
  core::SiteWindows* windows = app.site_windows();
  // The claim: whoever puts its flag into the empty slot owns the one window;
  // a second call never touches the first one's window or flag.
  const core::CancelFlag cancel = core::make_cancel_flag();
  // Looking and filling stay inside one with call; split in two, another caller could take the
  // slot in between.
  const bool claimed = core.bindCancel.with([&](std::optional<core::CancelFlag>& slot) {
    if (slot) return false;
    slot = cancel;
    return true;
  });
  if (!claimed || (windows != nullptr && windows->exists(label))) {
    if (windows != nullptr) windows->focus(label);
    // A slot this call did not claim belongs to the running one and must keep its flag; the slot
    // is emptied only when the claim worked but a window was still there.
    if (claimed) core.bindCancel.with([](std::optional<core::CancelFlag>& slot) { slot.reset(); });
    return std::unexpected(core::error_key("bind.siteOpen"));
  }
  bool built = false;
  // Every later exit calls this. It empties the slot only if this call's flag is still in it, and
  // destroys the window only once built is set, which is why built is captured by reference.
  const auto release = [&] {
    core.bindCancel.with([&](std::optional<core::CancelFlag>& slot) {
      if (slot && *slot == cancel) slot.reset();
    });
    if (built) windows->destroy(label);
  };

  const std::string base_text = site_base_text();
  const auto base = core::parse_url(base_text);
  const auto page = core::parse_url(base_text + "/account/" + std::string(path));
  if (!base || !page) {
    release();
    return std::unexpected(core::error_key("bind.siteOpenFailed"));
  }
  if (windows == nullptr) {
    release();
    return std::unexpected(core::error_text("bind.siteOpenFailed", "this host shows no windows"));
  }

  // The same fresh token goes into the page's script and into the navigation check, tying an
  // answer to this call.
  const std::string state = core::random_state_token();
  auto channel = std::make_shared<ResultChannel>();
  auto sender = std::make_shared<ResultSender>(channel);
  core::SiteWindowPlan plan;
  plan.label = label;
  plan.url = page->text;
  plan.title = "Tesk Launcher \xC2\xB7 Tesk";
  plan.width = 480;
  plan.height = 720;
  plan.init_script = site_init_script(site_page_object(identity, purpose, state));
  plan.navigate = [sender, site = *base, state](const std::string& address) {
    auto decision = site_navigation(site, state, address);
    if (decision.report) sender->channel->send(std::move(*decision.report));
    return decision.verdict;
  };
  // The handler holds app by reference, so app must outlive the window.
  plan.outside = [&app](const std::string& address) { open_outside(app, address); };
  plan.closing = [cancel] { cancel->store(true); };
  // A site that cannot be shown ends the wait as an unreachable service.
  auto unreachable = std::make_shared<std::atomic<bool>>(false);
  plan.failed = [cancel, unreachable](const std::string&) {
    // Set before cancel: the waiting call wakes on cancel and then reads this flag, so the other
    // order could report a closed window instead.
    unreachable->store(true);
    cancel->store(true);
  };
  // A sender kept here would hold the channel open during the wait, even after the window and its
  // handlers were gone.
  sender.reset();  // from now on the window's handlers alone hold it
  auto opened = windows->build(std::move(plan));
  if (!opened) {
    release();
    return std::unexpected(core::error_text("bind.siteOpenFailed", opened.error()));
  }
  built = true;
  auto result = wait_for_site(channel, cancel, timings);
  release();
  // Only a failed wait is replaced; a result that had already arrived is returned even if loading
  // failed afterwards.
  if (!result && unreachable->load()) return std::unexpected(core::error_key("community.unavailable"));
  return result;
}

}  // namespace tesk::community
