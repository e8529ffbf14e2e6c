#pragma once
// The game's standard output and standard error, copied line by line into the
// launch log.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/core.h"
#include "game/launch/launch_event.h"
#include "platform/process.h"

namespace tesk::game {

enum class OutputStream { Stdout, Stderr };

// l-err for lines naming an error, a fatal condition or an exception; l-warn
// for warnings and for anything on standard error; l-info otherwise.
[[nodiscard]] LogClass classify_output_line(std::string_view line, bool from_stderr);

// Cuts a byte stream into lines at each line feed. The line feed is not part
// of the line; what follows the last one waits for more bytes.
class OutputLines {
 public:
  using LineFn = std::function<void(std::string_view)>;
  void feed(std::string_view bytes, const LineFn& on_line);
  // The end of the stream: a last line without a line feed, unless empty.
  void finish(const LineFn& on_line);

 private:
  std::string pending_;
};

// The log text of one raw output line: decoded (UTF-8, else the ANSI code
// page), trailing carriage returns removed, "OUT " or "ERR " in front.
[[nodiscard]] std::string output_log_text(std::string_view raw_line, OutputStream stream);

// What the game printed and the log has not taken yet: filled by the thread
// that empties the pipe, taken whole by the one that writes the log.
inline constexpr std::size_t kMaxBacklogBytes = 32 * 1024 * 1024;
class OutputBacklog {
 public:
  // Waits while kMaxBacklogBytes are already waiting.
  void push(std::string chunk);
  void close();
  // Everything that is waiting, once there is something; none once closed and empty.
  [[nodiscard]] std::optional<std::string> pop_all();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::string waiting_;
  std::size_t bytes_ = 0;
  bool closed_ = false;
};

// The body of one output reader: empties the pipe 8192 bytes at a time until
// the end of the stream or a read error, appends every line to the launch log
// (the lines of one burst together), then closes the pipe.
void pipe_game_output(platform::ReadPipe pipe, OutputStream stream, core::AppHandle& app, core::Core& core);

}  // namespace tesk::game
