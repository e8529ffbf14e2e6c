/*
 * Handles the page's account commands: adding, switching, removing, and picking a skin file. The
 * three that change the store take the busy lock first and the accounts lock second, refuse while
 * a conflicting job runs, change the store, call the account_changed hook and answer with a fresh
 * view of the accounts. Picking a skin touches neither lock and only returns a checked path.
 */
#include "accounts/account_commands.h"

#include <nlohmann/json.hpp>

#include "accounts/skins.h"
#include "accounts/store.h"
#include "accounts/view.h"
#include "accounts/view_json.h"
#include "core/app_handle.h"
#include "core/core.h"
#include "core/try.h"
#include "platform/file_dialogs.h"

namespace tesk::accounts {
namespace {

namespace fs = std::filesystem;
using core::CommandContext;
using core::Outcome;
using json = nlohmann::ordered_json;

json view_json(const AccountStore& store) { return accounts_view_json(accounts_view(store)); }

// Everything that depends on which account is current. The game running or a
// folder move does not.
core::Result<void> ensure_accounts_free(const core::BusyFlags& flags) {
  if (flags.launching || flags.repairing || flags.signingIn || flags.updating)
    return std::unexpected(core::error_key("repair.failure.busy"));
  return {};
}

// The hook is optional: an unset one is skipped. It runs with the busy lock held, and in add and
// remove with the accounts lock held as well.
void account_changed(core::Core& core, const SessionServices& sessions) {
  if (sessions.account_changed) sessions.account_changed(core);
}

Outcome add_offline_account(CommandContext& context, const core::Args& args,
                            const std::shared_ptr<const SessionServices>& sessions) {
  auto name = args.text("name");
  if (!name) return std::unexpected(name.error());
  auto skin_path = TESK_TRY(args.optional_text("skinPath"));
  // The name comes first, whatever else is going on.
  if (!is_valid_offline_name(*name)) return std::unexpected(core::error_key("login.invalidName"));

  auto& core = *context.core;
  auto busy = core.busy.lock();
  TESK_TRY(ensure_accounts_free(*busy));
  if (skin_path) {
    TESK_TRY(store_account_skin_file(*name, fs::path(*skin_path)));
  }
  auto accounts = core.accounts->lock();
  TESK_TRY(add_offline_entry(*accounts, *name));
  account_changed(core, *sessions);
  // Built under the accounts lock, so no other command can change the store between the new entry
  // and the answer.
  return view_json(*accounts);
}

Outcome switch_account(CommandContext& context, const core::Args& args,
                       const std::shared_ptr<const SessionServices>& sessions) {
  auto name = TESK_TRY(args.text("name"));

  auto& core = *context.core;
  auto busy = core.busy.lock();
  TESK_TRY(ensure_accounts_free(*busy));
  {
    // This lock ends with the inner block, since the view below goes through the store's lock
    // again.
    auto accounts = core.accounts->lock();
    TESK_TRY(select_stored_account(*accounts, name));
  }
  account_changed(core, *sessions);
  // From here neither lock is held, and the view is taken before the refresh starts, so the answer
  // does not wait for it.
  busy.unlock();
  auto view = core.accounts->with([](const AccountStore& store) { return view_json(store); });
  // A Microsoft account is checked and renewed in the background; offline ones need nothing.
  start_account_refresh(context.app, context.core, sessions);
  return view;
}

Outcome remove_account(CommandContext& context, const core::Args& args,
                       const std::shared_ptr<const SessionServices>& sessions) {
  auto name = args.text("name");
  if (!name) return std::unexpected(name.error());

  auto& core = *context.core;
  auto busy = core.busy.lock();
  TESK_TRY(ensure_accounts_free(*busy));
  auto accounts = core.accounts->lock();
  TESK_TRY(remove_stored_account(*accounts, *name));
  account_changed(core, *sessions);
  // Names that are not one plain file name have no pictures, so a page
  // argument like "../x" deletes nothing outside the cache.
  delete_account_pictures(*name);
  return view_json(*accounts);
}

// Runs on the pool: the dialog waits for the player and takes no lock.
Outcome pick_skin(CommandContext& context, const core::Args&) {
  platform::FileDialogs* dialogs = context.app.file_dialogs();
  // Null answers both a missing dialog service and a dialog that gave no file, so the page sees no
  // error in either case.
  if (dialogs == nullptr) return json(nullptr);
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogRequest::Kind::Open;
  request.filters = {platform::FileFilter{"PNG", {"*.png"}}};
  const auto chosen = dialogs->ask(request);
  if (!chosen) return json(nullptr);
  // The filter goes by file name alone; a chosen file that fails this check ends the command with
  // its error and no path.
  TESK_TRY(check_skin_file(*chosen));
  return json{{"path", chosen->string()}, {"name", chosen->filename().string()}};
}

}  // namespace

// Each handler that needs the sessions captures its own shared_ptr copy, which keeps the services
// alive as long as the dispatcher holds the handler.
void register_account_commands(core::Dispatcher& dispatcher, std::shared_ptr<const SessionServices> sessions) {
  dispatcher.add_sync("add_offline_account", [sessions](CommandContext& context, const core::Args& args) {
    return add_offline_account(context, args, sessions);
  });
  dispatcher.add_sync("switch_account", [sessions](CommandContext& context, const core::Args& args) {
    return switch_account(context, args, sessions);
  });
  dispatcher.add_sync("remove_account", [sessions](CommandContext& context, const core::Args& args) {
    return remove_account(context, args, sessions);
  });
  dispatcher.add_async("pick_skin", pick_skin);
}

}  // namespace tesk::accounts
