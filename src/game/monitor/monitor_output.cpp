#include "game/monitor/monitor_output.h"

#include <array>
#include <thread>
#include <utility>

#include "core/text.h"
#include "game/launch/launch_log.h"
#include "game/spawn_thread.h"

namespace tesk::game {

namespace {

constexpr std::size_t kReadBytes = 8192;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

LogClass classify_output_line(std::string_view line, bool from_stderr) {
  if (contains(line, "/ERROR]") || contains(line, "/FATAL]") || contains(line, "Exception")) return LogClass::Error;
  if (contains(line, "/WARN]") || from_stderr) return LogClass::Warn;
  return LogClass::Info;
}

void OutputLines::feed(std::string_view bytes, const LineFn& on_line) {
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    if (end == std::string_view::npos) {
      pending_.append(bytes);
      return;
    }
    if (pending_.empty()) {
      on_line(bytes.substr(0, end));
    } else {
      pending_.append(bytes.substr(0, end));
      on_line(pending_);
      pending_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

void OutputLines::finish(const LineFn& on_line) {
  if (!pending_.empty()) on_line(pending_);
  pending_.clear();
}

std::string output_log_text(std::string_view raw_line, OutputStream stream) {
  std::string line = core::decode_text(raw_line);
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return (stream == OutputStream::Stdout ? "OUT " : "ERR ") + line;
}

void pipe_game_output(platform::ReadPipe pipe, OutputStream stream, core::AppHandle& app, core::Core& core) {
  const bool from_stderr = stream == OutputStream::Stderr;
  std::vector<LogLine> batch;
  const auto collect = [&](std::string_view raw_line) {
    std::string text = output_log_text(raw_line, stream);
    // The class is decided on the line itself, without its prefix.
    const auto cls = classify_output_line(std::string_view(text).substr(4), from_stderr);
    batch.push_back(LogLine{cls, std::move(text)});
  };

  // The pipe is emptied on a thread of its own, so a game printing faster than
  // the log takes its lines is not held up until kMaxBacklogBytes are waiting.
  OutputBacklog backlog;
  std::thread drain = spawn_thread([&] {
    std::array<char, kReadBytes> buffer{};
    while (true) {
      const auto got = pipe.read(buffer);
      if (!got || *got == 0) break;  // the end of the stream, or a read error: either ends the reader
      backlog.push(std::string(buffer.data(), *got));
    }
    backlog.close();
    pipe.close();
  });

  OutputLines lines;
  while (auto chunk = backlog.pop_all()) {
    lines.feed(*chunk, collect);
    if (!batch.empty()) append_launch_log_lines(app, *core.launch, std::exchange(batch, {}));
  }
  lines.finish(collect);
  if (!batch.empty()) append_launch_log_lines(app, *core.launch, std::move(batch));
  drain.join();
}

void OutputBacklog::push(std::string chunk) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return bytes_ < kMaxBacklogBytes; });
  bytes_ += chunk.size();
  waiting_.append(chunk);
  ready_.notify_one();
}

void OutputBacklog::close() {
  const std::scoped_lock lock(mutex_);
  closed_ = true;
  ready_.notify_one();
}

std::optional<std::string> OutputBacklog::pop_all() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !waiting_.empty() || closed_; });
  if (waiting_.empty()) return std::nullopt;
  std::string taken = std::exchange(waiting_, {});
  bytes_ = 0;
  room_.notify_one();
  return taken;
}

}  // namespace tesk::game
