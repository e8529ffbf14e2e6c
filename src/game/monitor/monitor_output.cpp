/*
 * Carries one output stream of the game from its pipe into the launch log. A thread of its own
 * reads the pipe and pushes the bytes into a bounded backlog; the calling thread takes them a
 * block at a time, cuts them into lines, decodes and classifies each, and logs the finished lines
 * of a block as one burst. The two threads meet only in the backlog, so the line splitter and the
 * burst need no lock.
 */
#include "game/monitor/monitor_output.h"

#include <thread>
#include <utility>
#include <vector>

#include "core/text.h"
#include "game/launch/launch_log.h"
#include "game/spawn_thread.h"

namespace tesk::game {

namespace {

constexpr std::size_t kReadBytes = 8192;
// Enough emptied buffers for the reader and the writer to pass blocks back and forth.
constexpr std::size_t kSpareBlocks = 4;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

LogClass classify_output_line(std::string_view line, bool from_stderr) {
  // Tested first, so "[main/WARN]: Exception caught" is an Error although it names a warning too.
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
    // A line that lies wholly in this chunk is passed on as a view, without a copy. After "ab" and
    // then "c\nd", the callback gets "abc" and "d" stays pending.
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

std::string_view output_line_text(std::string_view raw_line, std::string& decoded) {
  std::string_view line = raw_line;
  if (!core::is_valid_utf8(line)) {
    decoded = core::decode_text(raw_line);
    line = decoded;
  }
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view output_prefix(OutputStream stream) { return stream == OutputStream::Stdout ? "OUT " : "ERR "; }

OutputLog::OutputLog(OutputStream stream, core::AppHandle& app, core::Guarded<LaunchState>& launch)
    : stream_(stream), app_(app), launch_(launch) {}

void OutputLog::feed(std::string_view bytes) {
  lines_.feed(bytes, [this](std::string_view raw_line) { collect(raw_line); });
  hand_over();
}

void OutputLog::finish() {
  lines_.finish([this](std::string_view raw_line) { collect(raw_line); });
  hand_over();
}

void OutputLog::collect(std::string_view raw_line) {
  const std::string_view text = output_line_text(raw_line, decoded_);
  // The class is decided on the line itself, without its prefix.
  burst_.add_line(classify_output_line(text, stream_ == OutputStream::Stderr), output_prefix(stream_), text);
}

void OutputLog::hand_over() {
  // A feed that completed no line leaves the burst empty, and the log is not called at all.
  if (burst_.empty()) return;
  append_launch_log_burst(app_, launch_, burst_);
  burst_.clear();
}

void pipe_game_output(platform::ReadPipe pipe, OutputStream stream, core::AppHandle& app, core::Core& core) {
  // The pipe is emptied on a thread of its own, so a game printing faster than
  // the log takes its lines is not held up until kMaxBacklogBytes are waiting.
  OutputBacklog backlog;
  std::thread drain = spawn_thread([&] {
    std::vector<char> buffer(kReadBytes);
    while (true) {
      const auto got = pipe.read(buffer);
      if (!got || *got == 0) break;  // the end of the stream, or a read error: either ends the reader
      backlog.push(std::string_view(buffer.data(), *got));
    }
    backlog.close();
    pipe.close();
  });

  OutputLog log(stream, app, *core.launch);
  std::string chunk;
  while (backlog.take(chunk)) log.feed(chunk);
  log.finish();
  // The thread works on this function's pipe and backlog by reference, so it has to end before
  // they go out of scope.
  drain.join();
}

void OutputBacklog::push(std::string_view bytes) {
  std::unique_lock lock(mutex_);
  // The limit is tested before the new bytes are added, so the backlog can pass it by one push,
  // and a single huge push cannot wait forever.
  room_.wait(lock, [&] { return bytes_ < kMaxBacklogBytes; });
  bytes_ += bytes.size();
  // With reads of 8192 bytes, eight fill a block of 65536 and the ninth opens the next.
  if (blocks_.empty() || blocks_.back().size() + bytes.size() > kBacklogBlockBytes) {
    std::string block;
    if (!spare_.empty()) {
      block = std::move(spare_.back());
      spare_.pop_back();
    }
    blocks_.push_back(std::move(block));
  }
  blocks_.back().append(bytes);
  ready_.notify_one();
}

void OutputBacklog::close() {
  const std::scoped_lock lock(mutex_);
  closed_ = true;
  ready_.notify_one();
}

bool OutputBacklog::take(std::string& into) {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !blocks_.empty() || closed_; });
  // Blocks still waiting at close are handed out first; only then does the reader hear of the end.
  if (blocks_.empty()) return false;
  into.clear();
  // The swap leaves the caller's cleared buffer at the front, where its capacity can be kept for a
  // later push, and into.size() is then what leaves the count.
  std::swap(into, blocks_.front());
  if (spare_.size() < kSpareBlocks) spare_.push_back(std::move(blocks_.front()));
  blocks_.pop_front();
  bytes_ -= into.size();
  room_.notify_one();
  return true;
}

}  // namespace tesk::game
