// The environment a started program gets: exactly the entries whose names the
// own-variables list does not hold, in their order, and never the list itself.

#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/own_environment.h"

using namespace tesk;

namespace {

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One entry per line, as environ holds them (NUL cannot occur inside one).
  std::vector<std::string> entries;
  std::string_view text = fuzz::text_of(data, size);
  while (!text.empty()) {
    const auto [line, rest] = fuzz::split_line(text);
    if (line.find('\0') == std::string_view::npos) entries.emplace_back(line);
    text = rest;
  }
  std::vector<const char*> pointers;
  for (const auto& entry : entries) pointers.push_back(entry.c_str());
  pointers.push_back(nullptr);

  std::set<std::string, std::less<>> listed;
  for (const auto& entry : entries) {
    if (name_of(entry) != platform::kOwnVariablesList || entry.size() == platform::kOwnVariablesList.size()) continue;
    std::string_view list = std::string_view(entry).substr(platform::kOwnVariablesList.size() + 1);
    listed.clear();  // with the list given twice, the last one counts
    for (std::size_t colon; (colon = list.find(':')) != std::string_view::npos; list.remove_prefix(colon + 1))
      if (colon > 0) listed.emplace(list.substr(0, colon));
    if (!list.empty()) listed.emplace(list);
  }
  std::vector<std::string> expected;
  for (const auto& entry : entries) {
    const auto name = name_of(entry);
    if (name != platform::kOwnVariablesList && !listed.contains(name)) expected.push_back(entry);
  }
  fuzz::expect(platform::user_environment(pointers.data()) == expected,
               "every entry not named in the list is kept, in order, and nothing else");
  return 0;
}
