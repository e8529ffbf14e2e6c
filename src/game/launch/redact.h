#pragma once
// The masking of secrets in log lines: token-like keys with ":" or "=",
// "--accessToken"-style options and their value, and Bearer credentials.

#include <string>
#include <string_view>

namespace tesk::game {

// The three masks applied in order. A text without matches comes back unchanged.
[[nodiscard]] std::string redact_log_line(std::string_view text);

// The same without a copy for the many lines that hold nothing to mask: true
// and the masked text in `out` when a mask changed the text; false, with
// `out` left in any state, when the text stays as it is.
[[nodiscard]] bool redact_log_line_into(std::string_view text, std::string& out);

// The three masks run on every text, without the quick look for where a match
// could be: what redact_log_line must always agree with.
[[nodiscard]] std::string redact_log_line_every_mask(std::string_view text);

}  // namespace tesk::game
