#pragma once
// Variables this process sets for its own helper processes (the web view's),
// which the programs it starts for the user do not inherit: those see the
// environment as the user left it.

#include <string>
#include <string_view>
#include <vector>

namespace tesk::platform {

// The variable that lists, separated by ':', the names set through
// `set_own_variable`.
inline constexpr std::string_view kOwnVariablesList = "TESK_OWN_VARIABLES";

// Sets `name` to `value` unless the environment already has it (the user's
// word stands); true when it was set here. Changes the environment, so call
// it before any thread starts.
bool set_own_variable(const std::string& name, const std::string& value);

// The environment a started program gets, as "NAME=value" entries: `entries`
// (a null-terminated array such as `environ`) without the variables named in
// its own-variables list, nor the list itself.
[[nodiscard]] std::vector<std::string> user_environment(const char* const* entries);

}  // namespace tesk::platform
