// The game's cape selection file, one properties line at a time: every line
// parses without fault, and a value written by the launcher reads back as it was.
// The whole file: an edit leaves every other property as it was and adds ours last.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "capes/game_file.h"
#include "core/text.h"
#include "fuzz_support.h"

using namespace tesk;

namespace {

void check_edit(std::string_view bytes) {
  using Properties = std::vector<std::pair<std::string, std::string>>;
  const auto others = [](Properties properties) {
    std::erase_if(properties, [](const auto& p) { return p.first == "p.selected" || p.first == "p.local.selected"; });
    return properties;
  };
  Properties after = capes::parse_properties(capes::edit_cape_selections(bytes, "p", "v"));
  fuzz::expect(!after.empty() && after.back() == std::pair<std::string, std::string>("p.selected", "v"), "ours last");
  after.pop_back();
  fuzz::expect(after == others(capes::parse_properties(bytes)), "other properties unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_edit(fuzz::text_of(data, size));
  const std::string text = core::utf8_lossy(fuzz::text_of(data, size));
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (const auto property = capes::parse_properties_line(line))
      fuzz::expect(core::is_valid_utf8(property->first) && core::is_valid_utf8(property->second), "text stays UTF-8");
    // The line as a value: written escaped, it reads back unchanged (the
    // format cannot hold white space at a value's start, and keys never have it).
    const bool leading_space = !line.empty() && core::is_unicode_whitespace(core::next_utf8_scalar(line, 0).value);
    if (!leading_space) {
      const auto written = capes::parse_properties_line("k=" + capes::escape_properties_value(line));
      fuzz::expect(written && written->first == "k" && written->second == line, "a written value reads back");
    }
    start = end + 1;
  }
  return 0;
}
