/*
 * Turns launch records into JSON objects whose keys keep the order of assignment, so moving a line
 * changes the output. An absent optional becomes null and its key stays, which gives each kind of
 * record a fixed set of keys. Larger records are built from the smaller converters.
 */
#include "game/launch/launch_json.h"

#include <nlohmann/json.hpp>

#include "content/shots/shots_json.h"

namespace tesk::game {

using nlohmann::ordered_json;

namespace {

template <class T>
ordered_json or_null(const std::optional<T>& value) {
  // Both branches are spelled as ordered_json because the conditional needs one common type.
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

template <class... Fns>
struct Overloaded : Fns... {
  using Fns::operator()...;
};

}  // namespace

ordered_json log_line_json(const LogLine& line) {
  ordered_json out;
  out["cls"] = log_class_word(line.cls);
  out["text"] = line.text;
  return out;
}

ordered_json log_lines_json(const std::deque<LogLine>& lines) {
  // Made an array explicitly, so an empty log gives [] and not null.
  auto out = ordered_json::array();
  for (const auto& line : lines) out.push_back(log_line_json(line));
  return out;
}

ordered_json launch_event_json(const LaunchEvent& event) {
  ordered_json out;
  // Set first to lead the object; the visitor then adds the event's own fields beside it. A
  // running event adds none and stays {"type":"running"}.
  out["type"] = launch_event_type(event);
  std::visit(Overloaded{
                 [&](const CheckEvent& check) {
                   out["done"] = check.done;
                   out["total"] = check.total;
                   out["file"] = check.file;
                 },
                 [&](const DownloadEvent& download) {
                   out["percent"] = download.percent;
                   out["file"] = download.file;
                   out["done"] = download.done;
                   out["total"] = download.total;
                 },
                 [&](const PackageEvent& package) {
                   out["stage"] = package.stage;
                   out["percent"] = package.percent;
                 },
                 [&](const StartingEvent& starting) { out["offline"] = starting.offline; },
                 [&](const RunningEvent&) {},
                 [&](const ExitedEvent& exited) { out["code"] = or_null(exited.code); },
                 [&](const FailedEvent& failed) {
                   out["code"] = failed.error.code;
                   out["detail"] = or_null(failed.error.detail);
                 },
                 [&](const LogEvent& log) {
                   // serialize_log_event writes this same object by hand for valid UTF-8 text, so
                   // a change to these keys or their order has to be made there too.
                   out["cls"] = log_class_word(log.cls);
                   out["text"] = log.text;
                 },
             },
             event);
  return out;
}

ordered_json crash_json(const Crash& crash) {
  ordered_json out;
  out["cause"] = crash_cause_word(crash.cause);
  out["detail"] = or_null(crash.detail);
  out["report"] = or_null(crash.report);
  return out;
}

ordered_json session_json(const Session& session) {
  ordered_json out;
  out["endedAt"] = session.endedAt;
  out["seconds"] = session.seconds;
  out["code"] = or_null(session.code);
  out["server"] = or_null(session.server);
  out["shots"] = content::shots::shot_list_json(session.shots);
  // The crash is an object of its own, so it goes through crash_json; a session without one still
  // has the key, as null.
  out["crash"] = session.crash ? crash_json(*session.crash) : ordered_json(nullptr);
  return out;
}

}  // namespace tesk::game
