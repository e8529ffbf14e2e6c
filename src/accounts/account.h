#pragma once
// One stored account and the texts of its kind and state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::accounts {

enum class AccountKind : std::uint8_t { Microsoft = 0, Offline = 1 };

// Kept in memory only; every account read from the file starts SignedOut.
enum class AccountState : std::uint8_t { SignedOut = 0, Verifying = 1, Online = 2, Failed = 3 };

// The tokens as "Account.json" holds them, kept while they cannot be read or
// sealed yet (the sealing key is still being looked for, or was not found); a
// save writes them back exactly so.
struct StoredTokens {
  std::string refresh;
  std::string access;

  friend bool operator==(const StoredTokens&, const StoredTokens&) = default;
};

struct Account {
  std::string name;          // the key: profile name (Microsoft) or the chosen name (offline)
  std::string uuid;          // 32 hex digits (Microsoft) or "0"
  std::string refreshToken;  // "0" when there is none
  std::string accessToken;   // "0" when there is none
  AccountKind kind = AccountKind::Offline;
  AccountState state = AccountState::SignedOut;
  std::optional<StoredTokens> stored{};  // memory only

  friend bool operator==(const Account&, const Account&) = default;
};

// "MICROSOFT" / "OFFLINE": the form in the file and in JSON.
[[nodiscard]] std::string_view account_kind_code(AccountKind kind);
// "Microsoft" / "Offline": the form people read (launch log, diagnostics).
[[nodiscard]] std::string_view account_kind_display(AccountKind kind);
// "signedOut", "verifying", "online", "failed".
[[nodiscard]] std::string_view account_state_code(AccountState state);

// 3 to 16 ASCII letters, digits or "_".
[[nodiscard]] bool is_valid_offline_name(std::string_view name);

// Byte equality ignoring ASCII case.
[[nodiscard]] bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace tesk::accounts
