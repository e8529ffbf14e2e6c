#include "game/launch/launch_log.h"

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

}  // namespace

void append_launch_log(core::AppHandle& app, core::Guarded<LaunchState>& launch, LogClass cls, std::string_view text) {
  std::vector<LogLine> one;
  one.push_back(LogLine{cls, std::string(text)});
  append_launch_log_lines(app, launch, std::move(one));
}

void append_launch_log_lines(core::AppHandle& app, core::Guarded<LaunchState>& launch, std::vector<LogLine> lines) {
  // The fixed masks need no state, so they run before the lock; the secrets,
  // the file and the ring are one step under it, which keeps file and ring in
  // the same order.
  for (auto& line : lines)
    line.text = core::is_valid_utf8(line.text) ? redact_log_line(line.text) : redact_log_line(core::utf8_lossy(line.text));
  {
    auto state = launch.lock();
    std::string file_text;
    for (auto& line : lines) {
      for (const auto& secret : state->secrets) core::replace_all(line.text, secret, "***");
      if (state->log_file) file_text.append(line.text).push_back('\n');
      state->ring.push_back(line);
    }
    while (state->ring.size() > kLogRingLines) state->ring.pop_front();
    if (state->log_file) (void)state->log_file->write_all(file_text);  // a full disk must not stop the launch
  }
  // Sent after unlocking: two writers may reach the page in the other order
  // than the ring holds them; a reload shows the ring's order.
  for (auto& line : lines) (void)emit_launch_event(app, LogEvent{line.cls, std::move(line.text)});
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
  // The game's output comes as one log event a line: those are written directly.
  if (const auto* log = std::get_if<LogEvent>(&event); log != nullptr && core::is_valid_utf8(log->text)) {
    std::string out;
    out.reserve(log->text.size() + 40);
    out.append(R"({"type":"log","cls":")").append(log_class_word(log->cls)).append(R"(","text":)");
    core::append_json_string(out, log->text);
    out.push_back('}');
    return out;
  }
  return dump(launch_event_json(event));
}

std::string serialize_session(const Session& session) { return dump(session_json(session)); }

}  // namespace tesk::game
