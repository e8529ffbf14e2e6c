/*
 * Maps account kinds and states to fixed texts and tests names; the functions keep no state of
 * their own.
 */
#include "accounts/account.h"
#include "core/ascii.h"

#include <algorithm>

namespace tesk::accounts {

std::string_view account_kind_code(AccountKind kind) {
  return kind == AccountKind::Microsoft ? "MICROSOFT" : "OFFLINE";
}

std::string_view account_kind_display(AccountKind kind) {
  return kind == AccountKind::Microsoft ? "Microsoft" : "Offline";
}

std::string_view account_state_code(AccountState state) {
  switch (state) {
    case AccountState::SignedOut:
      return "signedOut";
    case AccountState::Verifying:
      return "verifying";
    case AccountState::Online:
      return "online";
    case AccountState::Failed:
      return "failed";
  }
  // Reached only by a value outside the four enumerators, such as one cast from a number; it then
  // reads as signed out.
  return "signedOut";
}

bool is_valid_offline_name(std::string_view name) {
  // The length counts bytes: "ab" fails here, "a_1" passes.
  if (name.size() < 3 || name.size() > 16) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return core::is_ascii_alnum(c) || c == '_'; });
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) { return core::equals_ignoring_ascii_case(a, b); }

}  // namespace tesk::accounts
