/*
 * Keeps gathered log lines in one buffer and finds each by the offset where it ends.
 */
#include "game/launch/log_burst.h"

#include <algorithm>

namespace tesk::game {

void LogBurst::add_line(LogClass cls, std::string_view prefix, std::string_view text) {
  text_.append(prefix).append(text);
  lines_.push_back(Line{cls, text_.size()});
  text_.push_back('\n');
}

std::string_view LogBurst::text(std::size_t line) const {
  const std::size_t begin = line == 0 ? 0 : lines_[line - 1].end + 1;
  return std::string_view(text_).substr(begin, lines_[line].end - begin);
}

std::size_t LogBurst::line_at(std::size_t offset) const {
  const auto line = std::ranges::lower_bound(lines_, offset, {}, &Line::end);
  return static_cast<std::size_t>(line - lines_.begin());
}

void LogBurst::clear() {
  text_.clear();
  lines_.clear();
}

}  // namespace tesk::game
