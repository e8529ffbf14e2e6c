#pragma once
// What the system calls itself, for the diagnostics summary.

#include <string>
#include <string_view>

namespace tesk::platform {

// PRETTY_NAME of an os-release text (quotes and escapes removed), else NAME,
// else "Linux", then " (kernel <release>)" when the kernel release is known.
[[nodiscard]] std::string system_version_line(std::string_view os_release, std::string_view kernel_release);

// The line for this machine: /etc/os-release (else /usr/lib/os-release) and uname.
[[nodiscard]] std::string system_version_text();

}  // namespace tesk::platform
