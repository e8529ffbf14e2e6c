#pragma once
// Log lines gathered for one call of the sink: their texts back to back in one
// buffer, each followed by a line feed. A burst of the game's output so costs
// no allocation per line, and its bytes go to the file as they stand.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/launch/launch_event.h"

namespace tesk::game {

class LogBurst {
 public:
  // The text may hold line feeds of its own: lines are kept by their ends.
  void add_line(LogClass cls, std::string_view text) { add_line(cls, {}, text); }
  void add_line(LogClass cls, std::string_view prefix, std::string_view text);

  [[nodiscard]] std::size_t size() const { return lines_.size(); }
  [[nodiscard]] bool empty() const { return lines_.empty(); }
  [[nodiscard]] LogClass cls(std::size_t line) const { return lines_[line].cls; }
  [[nodiscard]] std::string_view text(std::size_t line) const;
  // Every text followed by a line feed, in order.
  [[nodiscard]] std::string_view bytes() const { return text_; }
  // The line whose text or line feed holds this offset of bytes().
  [[nodiscard]] std::size_t line_at(std::size_t offset) const;

  // Offers each text to `change` (line, text, out) -> bool; where it answers
  // true, `out` takes the text's place. The buffer is copied only from the
  // first text that changes on.
  template <class Change>
  void rewrite(Change&& change);

  // Forgets the lines and keeps the buffers for the next burst.
  void clear();

 private:
  struct Line {
    LogClass cls;
    std::size_t end;  // the offset of the line feed after the text
  };
  std::string text_;
  std::vector<Line> lines_;
  std::string spare_;    // the next buffer of a rewrite
  std::string changed_;  // the text a change wrote
};

template <class Change>
void LogBurst::rewrite(Change&& change) {
  bool copying = false;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto& line = lines_[i];
    const std::string_view text(text_.data() + begin, line.end - begin);
    begin = line.end + 1;
    const bool changed = change(i, text, changed_);
    if (changed && !copying) {
      spare_.assign(text_, 0, static_cast<std::size_t>(text.data() - text_.data()));
      copying = true;
    }
    if (!copying) continue;
    spare_.append(changed ? std::string_view(changed_) : text);
    line.end = spare_.size();
    spare_.push_back('\n');
  }
  if (copying) std::swap(text_, spare_);
}

}  // namespace tesk::game
