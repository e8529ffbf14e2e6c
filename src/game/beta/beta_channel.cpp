// The channel step of the game-files jobs: which beta client, if any, a job
// uses for the configured game channel.

#include "accounts/session.h"
#include "accounts/store.h"
#include "core/core.h"
#include "game/beta/beta.h"

namespace tesk::game {
namespace {

GameError denied(std::string detail) { return GameError::text(GameErrorKind::BetaDenied, std::move(detail)); }

constexpr std::string_view kSignInText = "Sign in with an authorized Minecraft account";

}  // namespace

std::expected<BetaClientPtr, GameError> beta_client_for_channel(std::string_view channel,
                                                                const std::optional<accounts::Account>& account,
                                                                const BetaEndpoints& endpoints) {
  if (channel == "beta") {
    if (!account) return std::unexpected(denied(std::string(kSignInText)));
    return beta_client(*account, endpoints);
  }
  if (channel == "stable") return BetaClientPtr();
  return std::unexpected(GameError::text(GameErrorKind::BetaUnavailable, "Unknown game channel"));
}

std::expected<BetaClientPtr, GameError> channel_client(core::AppHandle& app, core::Core& core,
                                                       const accounts::SessionServices& sessions,
                                                       const BetaEndpoints& endpoints) {
  // Settings and accounts are never held together.
  const std::string channel = core.config.with([](const core::Config& config) { return config.gameChannel; });
  std::optional<accounts::Account> account = core.accounts->with(
      [](const accounts::AccountStore& store) { return accounts::clone_account(accounts::current_account(store)); });

  if (channel == "beta") {
    if (!account) return std::unexpected(denied(std::string(kSignInText)));
    if (account->kind == accounts::AccountKind::Offline)
      return std::unexpected(denied("A Microsoft account is required"));
    // The renewal writes its own log line; its message key is not passed on.
    auto renewed = accounts::ensure_account_session(app, core, std::move(*account), false, sessions);
    if (!renewed) return std::unexpected(GameError::text(GameErrorKind::BetaUnavailable, "Minecraft sign-in failed"));
    account = std::move(*renewed);
  }
  return beta_client_for_channel(channel, account, endpoints);
}

}  // namespace tesk::game
