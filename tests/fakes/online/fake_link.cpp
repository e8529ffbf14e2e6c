// The fake's side of the link conversation: how it answers link requests on a
// session whose handshake ended "unlinked", as scripted or by default.

#include "fakes/online/fake_state.h"

namespace tesk::test::online {
namespace {

using nlohmann::json;

// Any type other than the preview gets the confirm's two frames, so the caller must filter the
// type first.
std::vector<LinkStep> default_steps(const std::string& type) {
  if (type == "link_code_preview") return {LinkStep{LinkStep::Kind::Preview}};
  return {LinkStep{LinkStep::Kind::LinkResult}, LinkStep{LinkStep::Kind::Authenticated}};
}

// Takes the oldest scripted answer for this type, or the defaults when none is queued. A queued
// but empty step list is still an answer: it is used up and sends nothing. The steps are returned
// by value, so the caller sends them without holding the mutex.
std::vector<LinkStep> next_steps(OnlineFake::State& state, const std::string& type) {
  const std::scoped_lock lock(state.mutex);
  auto& queued = state.link_scripts[type];
  if (queued.empty()) return default_steps(type);
  auto steps = std::move(queued.front());
  queued.pop_front();
  return steps;
}

void put_over(json& message, const json& fields) {
  if (!fields.is_object()) return;
  for (const auto& [key, value] : fields.items()) {
    if (value.is_null()) {
      message.erase(key);
    } else {
      message[key] = value;
    }
  }
}

}  // namespace

bool answer_link_message(OnlineFake::State& state, const LinkPeer& peer, const json& message,
                         const std::function<void(const FrameScript&)>& send) {
  // Calling value() on anything but an object would throw, so other JSON is ignored and the
  // session stays open.
  if (!message.is_object()) return true;
  const std::string type = message.value("type", json()).is_string() ? message["type"].get<std::string>() : "";
  if (type != "link_code_preview" && type != "link_code_confirm") return true;
  const json request_id = message.contains("requestId") ? message["requestId"] : json();
  for (const LinkStep& step : next_steps(state, type)) {
    json frame;
    switch (step.kind) {
      case LinkStep::Kind::Preview:
        frame = json{
            {"type", "link_code_preview"}, {"code", message.value("code", json())}, {"accountHint", kFakeAccountHint}};
        break;
      case LinkStep::Kind::LinkResult:
        frame = json{{"type", "link_result"}, {"accountHint", kFakeAccountHint}, {"linked", true}};
        break;
      case LinkStep::Kind::Error:
        frame = json{{"type", "error"}};
        break;
      case LinkStep::Kind::Authenticated: {
        frame = authenticated_message(SessionScript{}, peer.uuid, peer.capabilities);
        // The fields go in before issue_bearer reads the frame, so a scripted bearer is the one
        // that gets registered. The player is also marked as linked before the frame leaves, so a
        // client that has received it already counts as linked.
        put_over(frame, step.fields);
        issue_bearer(state, peer.username, peer.uuid, frame, peer.capabilities);
        {
          const std::scoped_lock lock(state.mutex);
          state.linked[peer.uuid] = true;
        }
        send(FrameScript{FrameScript::Kind::Json, frame, {}});
        // Skips the requestId step below: this frame carries one only if its fields supply it.
        continue;
      }
      case LinkStep::Kind::Silence:
        continue;
      case LinkStep::Kind::Close:
        // Steps after a Close are never played.
        send(FrameScript{FrameScript::Kind::Close, {}, {}});
        return false;
    }
    // An unset optional falls back to the request's own id, while one holding JSON null suppresses
    // the member. The step's fields are applied afterwards and can still replace or remove it.
    const json id = step.requestId.value_or(request_id);
    if (!id.is_null()) frame["requestId"] = id;
    put_over(frame, step.fields);
    send(FrameScript{FrameScript::Kind::Json, frame, {}});
  }
  return true;
}

void OnlineFake::script_link(std::string request_type, std::vector<LinkStep> steps) {
  const std::scoped_lock lock(state_->mutex);
  state_->link_scripts[std::move(request_type)].push_back(std::move(steps));
}

}  // namespace tesk::test::online
