#include "game/launch/launch_log.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/paths.h"
#include "core/text.h"
#include "game/launch/launch_json.h"

namespace tesk::game {

namespace {

std::string dump(const nlohmann::ordered_json& value) {
  // Log lines carry bytes from the game's output; a stray byte must not stop the event.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Every registered secret in its order becomes "***". A secret that cuts a
// character in two would leave bytes that are not UTF-8: such a line is made
// whole again, as the log holds UTF-8 only.
bool mask_secrets(std::string_view text, const std::vector<std::string>& secrets, std::string& out) {
  bool changed = false;
  for (const auto& secret : secrets) {
    if (!changed) {
      if (text.find(secret) == std::string_view::npos) continue;
      out.assign(text);
      changed = true;
    }
    core::replace_all(out, secret, "***");
  }
  if (changed && !core::is_valid_utf8(out)) out = core::utf8_lossy(out);
  return changed;
}

// The lines in which a secret occurs: one search of the whole burst for each
// secret, which skips ahead by up to the secret's length at a time.
std::vector<bool> lines_with_secrets(const LogBurst& burst, const std::vector<std::string>& secrets) {
  std::vector<bool> marked(burst.size(), false);
  const std::string_view bytes = burst.bytes();
  for (const auto& secret : secrets) {
    const std::boyer_moore_horspool_searcher searcher(secret.begin(), secret.end());
    std::size_t from = 0;
    while (from < bytes.size()) {
      const auto hit = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), searcher);
      if (hit == bytes.end()) break;
      const std::size_t line = burst.line_at(static_cast<std::size_t>(hit - bytes.begin()));
      if (line >= burst.size()) break;
      marked[line] = true;
      // The line is marked: its further hits change nothing.
      const std::string_view text = burst.text(line);
      from = static_cast<std::size_t>(text.data() - bytes.data()) + text.size() + 1;
    }
  }
  return marked;
}

// The ring takes only the burst's last kLogRingLines lines; once it is full,
// the oldest line's text buffer holds the newest.
void keep_in_ring(std::deque<LogLine>& ring, const LogBurst& burst) {
  const std::size_t first = burst.size() > kLogRingLines ? burst.size() - kLogRingLines : 0;
  for (std::size_t i = first; i < burst.size(); ++i) {
    if (ring.size() < kLogRingLines) {
      ring.push_back(LogLine{burst.cls(i), std::string(burst.text(i))});
      continue;
    }
    LogLine line = std::move(ring.front());
    ring.pop_front();
    line.cls = burst.cls(i);
    line.text.assign(burst.text(i));
    ring.push_back(std::move(line));
  }
  while (ring.size() > kLogRingLines) ring.pop_front();
}

}  // namespace

void append_launch_log(core::AppHandle& app, core::Guarded<LaunchState>& launch, LogClass cls, std::string_view text) {
  LogBurst one;
  one.add_line(cls, text);
  append_launch_log_burst(app, launch, one);
}

void append_launch_log_burst(core::AppHandle& app, core::Guarded<LaunchState>& launch, LogBurst& burst) {
  if (burst.empty()) return;
  // The fixed masks need no state, so they run before the lock; the secrets,
  // the file and the ring are one step under it, which keeps file and ring in
  // the same order.
  if (!core::is_valid_utf8(burst.bytes())) {
    burst.rewrite([](std::size_t, std::string_view text, std::string& out) {
      if (core::is_valid_utf8(text)) return false;
      out = core::utf8_lossy(text);
      return true;
    });
  }
  burst.rewrite([](std::size_t, std::string_view text, std::string& out) { return redact_log_line_into(text, out); });
  {
    auto state = launch.lock();
    if (!state->secrets.empty()) {
      const auto marked = lines_with_secrets(burst, state->secrets);
      burst.rewrite([&](std::size_t line, std::string_view text, std::string& out) {
        return marked[line] && mask_secrets(text, state->secrets, out);
      });
    }
    if (state->log_file) (void)state->log_file->write_all(burst.bytes());  // a full disk must not stop the launch
    keep_in_ring(state->ring, burst);
  }
  // Sent after unlocking: two writers may reach the page in the other order
  // than the ring holds them; a reload shows the ring's order.
  for (std::size_t i = 0; i < burst.size(); ++i) {
    try {
      app.events().emit(core::event_names::kLaunch, serialize_log_event(burst.cls(i), burst.text(i)));
    } catch (const std::exception&) {
      // A line the page misses is still in the ring and the file.
    }
  }
}

void log_info(core::AppHandle& app, core::Guarded<LaunchState>& launch, std::string_view text) {
  append_launch_log(app, launch, LogClass::Info, "INFO " + std::string(text));
}

void log_warn(core::AppHandle& app, core::Guarded<LaunchState>& launch, std::string_view text) {
  append_launch_log(app, launch, LogClass::Warn, "WARN " + std::string(text));
}

std::expected<void, core::JsonError> emit_launch_event(core::AppHandle& app, const LaunchEvent& event) {
  try {
    app.events().emit(core::event_names::kLaunch, serialize_launch_event(event));
  } catch (const std::exception& failure) {
    return std::unexpected(core::JsonError{failure.what()});
  }
  return {};
}

void publish_launch_event(core::AppHandle& app, core::Guarded<LaunchState>& launch, const LaunchEvent& event) {
  launch.with([&](LaunchState& state) { state.latest_event = event; });
  if (auto progress = launch_taskbar_progress(event)) app.set_taskbar_progress(*progress);
  (void)emit_launch_event(app, event);
}

std::filesystem::path launch_log_path() { return core::data_root() / "logs" / "launch.log"; }

void restart_launch_log(core::Guarded<LaunchState>& launch) {
  const auto path = launch_log_path();
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  auto state = launch.lock();
  // The old handle goes first: it writes at its own offset and would leave a
  // hole in the emptied file.
  state->log_file.reset();
  if (!error) {
    if (auto created = platform::UnbufferedFile::create(path)) state->log_file = std::move(*created);
  }
  state->ring.clear();
  state->secrets.clear();
  state->session.reset();
}

void register_launch_secret(core::Guarded<LaunchState>& launch, std::string secret) {
  if (secret.empty() || secret == "0") return;
  launch.with([&](LaunchState& state) { state.secrets.push_back(std::move(secret)); });
}

std::string serialize_launch_event(const LaunchEvent& event) {
  if (const auto* log = std::get_if<LogEvent>(&event); log != nullptr && core::is_valid_utf8(log->text)) {
    return serialize_log_event(log->cls, log->text);
  }
  return dump(launch_event_json(event));
}

std::string serialize_log_event(LogClass cls, std::string_view text) {
  // The game's output comes as one log event a line: those are written directly.
  std::string out;
  out.reserve(text.size() + 40);
  out.append(R"({"type":"log","cls":")").append(log_class_word(cls)).append(R"(","text":)");
  core::append_json_string(out, text);
  out.push_back('}');
  return out;
}

std::string serialize_session(const Session& session) { return dump(session_json(session)); }

}  // namespace tesk::game
