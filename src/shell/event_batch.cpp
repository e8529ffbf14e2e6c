#include "shell/event_batch.h"

#include <cstdio>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesk::shell {
namespace {

// Runs of events of one name share it: [[name, [detail, ...]], ...].
constexpr std::string_view kScriptStart = "(() => {\n  for (const [name, details] of JSON.parse(\"";
constexpr std::string_view kScriptEnd =
    "\"))\n    for (const detail of details) window.dispatchEvent(new CustomEvent(name, {detail}));\n})();";

// The JSON text as the inside of a script's string literal. Other bytes, also
// U+2028 and U+2029, stand in a string literal as they are.
void append_quoted(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string events_script(std::span<const PageEvent> events) {
  std::string text = "[";
  for (std::size_t i = 0; i < events.size(); ++i) {
    const bool run_starts = i == 0 || events[i].name != events[i - 1].name;
    if (run_starts) {
      if (i > 0) text += "]],";
      text += '[';
      text += nlohmann::json("tesk:" + events[i].name).dump();
      text += ",[";
    } else {
      text += ',';
    }
    text += events[i].payload_json.empty() ? std::string_view("null") : std::string_view(events[i].payload_json);
  }
  text += events.empty() ? "]" : "]]]";

  std::string script;
  script.reserve(kScriptStart.size() + text.size() + text.size() / 4 + kScriptEnd.size());
  script += kScriptStart;
  append_quoted(script, text);
  script += kScriptEnd;
  return script;
}

bool EventBatch::add(std::string_view name, std::string payload_json) {
  PageEvent event{std::string(name), std::move(payload_json)};
  const std::scoped_lock lock(mutex_);
  waiting_.push_back(std::move(event));
  if (sending_) return false;
  sending_ = true;
  return true;
}

std::string EventBatch::take() {
  std::vector<PageEvent> taken;
  {
    const std::scoped_lock lock(mutex_);
    std::size_t bytes = 0;
    while (!waiting_.empty() && taken.size() < kMaxBatchEvents &&
           (taken.empty() || bytes + waiting_.front().payload_json.size() <= kMaxBatchBytes)) {
      bytes += waiting_.front().payload_json.size();
      taken.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
    sending_ = !taken.empty();
  }
  // Written outside the lock, so that emitters never wait on it.
  return taken.empty() ? std::string() : events_script(taken);
}

}  // namespace tesk::shell
