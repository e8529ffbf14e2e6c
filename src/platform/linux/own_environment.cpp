/*
 * Keeps a record, in the environment itself, of the variables this process adds. set_own_variable
 * appends each name it sets to a colon-separated list variable, and user_environment reads that
 * list back from an environment array and copies the entries without the listed names and the list
 * itself.
 */
#include "platform/own_environment.h"

#include <cstdlib>
#include <set>

namespace tesk::platform {

namespace {

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// "A:B::A" gives A and B: empty pieces are dropped and the set merges duplicates.
std::set<std::string, std::less<>> listed_names(std::string_view list) {
  std::set<std::string, std::less<>> names;
  while (!list.empty()) {
    const auto colon = list.find(':');
    const auto name = list.substr(0, colon);
    if (!name.empty()) names.emplace(name);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return names;
}

}  // namespace

bool set_own_variable(const std::string& name, const std::string& value) {
  // A variable that already exists, even an empty one, is not listed, so user_environment keeps
  // it.
  if (std::getenv(name.c_str()) != nullptr) return false;
  if (::setenv(name.c_str(), value.c_str(), 0) != 0) return false;
  const std::string list_name(kOwnVariablesList);
  const char* list = std::getenv(list_name.c_str());
  const std::string listed = list != nullptr && *list != '\0' ? std::string(list) + ":" + name : name;
  ::setenv(list_name.c_str(), listed.c_str(), 1);
  return true;
}

std::vector<std::string> user_environment(const char* const* entries) {
  std::string_view list;
  for (auto entry = entries; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The size check keeps substr in range for an entry without "=".
    if (name_of(text) == kOwnVariablesList && text.size() > kOwnVariablesList.size())
      list = text.substr(kOwnVariablesList.size() + 1);
  }
  const auto own = listed_names(list);
  std::vector<std::string> kept;
  for (auto entry = entries; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto name = name_of(text);
    if (name == kOwnVariablesList || own.contains(name)) continue;
    kept.emplace_back(text);
  }
  return kept;
}

}  // namespace tesk::platform
