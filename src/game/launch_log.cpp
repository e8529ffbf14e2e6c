#include "game/launch_log.h"

#include <nlohmann/json.hpp>

#include "core/paths.h"
#include "core/text.h"
#include "game/launch_json.h"

namespace tesk::game {

namespace {

void replace_all(std::string& text, std::string_view secret) {
  if (secret.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(secret, at)) != std::string::npos) {
    text.replace(at, secret.size(), "***");
    at += 3;
  }
}

std::string dump(const nlohmann::ordered_json& value) {
  // Log lines carry bytes from the game's output; a stray byte must not stop the event.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

void append_launch_log(core::AppHandle& app, core::Guarded<LaunchState>& launch, LogClass cls, std::string_view text) {
  // The fixed masks need no state, so they run before the lock; the secrets,
  // the file and the ring are one step under it, which keeps file and ring in
  // the same order.
  std::string masked = core::is_valid_utf8(text) ? redact_log_line(text) : redact_log_line(core::utf8_lossy(text));
  {
    auto state = launch.lock();
    for (const auto& secret : state->secrets) replace_all(masked, secret);
    if (state->log_file) {
      masked.push_back('\n');
      (void)state->log_file->write_all(masked);  // a full disk must not stop the launch
      masked.pop_back();
    }
    state->ring.push_back(LogLine{cls, masked});
    while (state->ring.size() > kLogRingLines) state->ring.pop_front();
  }
  // Sent after unlocking: two writers may reach the page in the other order
  // than the ring holds them; a reload shows the ring's order.
  (void)emit_launch_event(app, LogEvent{cls, std::move(masked)});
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

std::string serialize_launch_event(const LaunchEvent& event) { return dump(launch_event_json(event)); }

std::string serialize_session(const Session& session) { return dump(session_json(session)); }

}  // namespace tesk::game
