/*
 * Describes the system in one line made from os-release text and the kernel release; one function
 * gathers the two texts and another, which touches no files, formats them.
 */
#include "platform/system_version.h"

#include <sys/utsname.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace tesk::platform {
namespace {

// One value of an os-release file: shell-style quotes and backslash escapes.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    // Backslashes are literal inside single quotes, so only the other forms go through the loop
    // below.
    if (quote == '\'') return std::string(value);
  }
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

std::optional<std::string> field(std::string_view text, std::string_view key) {
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a line feed ends at the end of the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    // The '=' must follow the key directly, so NAME does not match a line such as NAME_X=1.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
      std::string value = unquote(line.substr(key.size() + 1));
      // An empty value counts as absent and the search goes on.
      if (!value.empty()) return value;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string read_text(const char* path) {
  std::ifstream file(path);
  std::stringstream buffer;
  // A file that cannot be opened gives an empty string, which makes the caller try the next path.
  buffer << file.rdbuf();
  return buffer.str();
}

}  // namespace

std::string system_version_line(std::string_view os_release, std::string_view kernel_release) {
  std::string line = field(os_release, "PRETTY_NAME").value_or(field(os_release, "NAME").value_or("Linux"));
  if (!kernel_release.empty()) line += " (kernel " + std::string(kernel_release) + ")";
  return line;
}

std::string system_version_text() {
  std::string os_release = read_text("/etc/os-release");
  if (os_release.empty()) os_release = read_text("/usr/lib/os-release");
  utsname names{};
  const std::string kernel = ::uname(&names) == 0 ? names.release : "";
  return system_version_line(os_release, kernel);
}

}  // namespace tesk::platform
