// The fake's own routes: the game session server's join, the texture host and
// the control routes through which the executable is scripted and read.

#include "core/ascii.h"
#include "core/text.h"
#include "fakes/online/fake_state.h"

namespace tesk::test::online {
namespace {

using nlohmann::json;

// Turns 32 characters into groups of 8, 4, 4, 4 and 12. Any other length comes back unchanged, so
// a uuid that already has its dashes (36 characters) passes through.
std::string dashed(std::string plain) {
  if (plain.size() != 32) return plain;
  return plain.substr(0, 8) + "-" + plain.substr(8, 4) + "-" + plain.substr(12, 4) + "-" + plain.substr(16, 4) + "-" +
         plain.substr(20);
}

// A kind not tested here, "json" included, leaves frame.kind at the default of FrameScript. The
// json and text members are both filled whatever the kind is; the senders read the one that the
// kind calls for.
FrameScript frame_from_json(const json& value) {
  FrameScript frame;
  const std::string kind = value.value("kind", std::string("json"));
  if (kind == "text") frame.kind = FrameScript::Kind::Text;
  if (kind == "binary") frame.kind = FrameScript::Kind::Binary;
  if (kind == "raw") frame.kind = FrameScript::Kind::Raw;
  if (kind == "drop") frame.kind = FrameScript::Kind::Drop;
  if (kind == "close") frame.kind = FrameScript::Kind::Close;
  if (kind == "silence") frame.kind = FrameScript::Kind::Silence;
  frame.json = value.value("json", json());
  frame.text = value.value("text", std::string());
  // Raw bytes travel as base64, so broken frames survive the JSON.
  if (auto bytes = value.find("base64"); bytes != value.end() && bytes->is_string()) {
    // Takes the place of a "text" given beside it; base64 that can't be decoded leaves the text
    // empty.
    frame.text = core::base64_decode(bytes->get<std::string>()).value_or("");
  }
  return frame;
}

// The optional members are set only when their key is present, because scripted_answer chooses the
// kind of answer by which of them hold a value.
HttpScript http_script_from_json(const json& value) {
  HttpScript script;
  script.method = value.value("method", std::string());
  script.path = value.value("path", std::string("*"));
  script.times = value.value("times", 1);
  script.delay = std::chrono::milliseconds(value.value("delayMs", 0));
  script.drop = value.value("drop", false);
  if (value.contains("status")) script.status = value["status"].get<int>();
  if (value.contains("code")) script.code = value["code"].get<std::string>();
  if (value.contains("retryAfter")) script.retryAfter = value["retryAfter"].get<std::int64_t>();
  if (value.contains("body")) {
    // A string is taken as the raw body, so it needn't be valid JSON; any other value is sent in
    // its serialised form.
    script.body = value["body"].is_string() ? value["body"].get<std::string>() : value["body"].dump();
  }
  if (value.contains("oversizeBytes")) script.oversizeBytes = value["oversizeBytes"].get<std::size_t>();
  return script;
}

// Without "challenge" or "answer" the members stay empty, and serve_session then builds its
// regular frames. "authenticated" isn't a whole message but a set of changes that
// authenticated_message applies to the regular one.
SessionScript session_script_from_json(const json& value) {
  SessionScript script;
  script.times = value.value("times", 1);
  if (value.contains("upgradeStatus")) script.upgradeStatus = value["upgradeStatus"].get<int>();
  script.delay = std::chrono::milliseconds(value.value("delayMs", 0));
  if (value.contains("challenge")) script.challenge = frame_from_json(value["challenge"]);
  if (value.contains("answer")) script.answer = frame_from_json(value["answer"]);
  if (value.contains("authenticated")) script.authenticated = value["authenticated"];
  script.unlinked = value.value("unlinked", false);
  script.answerPings = value.value("answerPings", true);
  return script;
}

// idempotencyKey starts as null and is replaced when the event has one, so a reader finds the
// member in each entry.
json event_json(const LoggedEvent& event) {
  json entry{{"kind", event.kind}, {"connection", event.connection}, {"method", event.method},
             {"path", event.path}, {"query", event.query},           {"headers", event.headers},
             {"body", event.body}, {"idempotencyKey", nullptr}};
  if (event.idempotencyKey) entry["idempotencyKey"] = *event.idempotencyKey;
  return entry;
}

// A control route's body as JSON; anything unreadable counts as an empty object.
json body_of(const RouteCall& call) {
  json body = json::parse(call.request.body, nullptr, false);
  return body.is_discarded() ? json::object() : body;
}

}  // namespace

// The handlers keep references to fake and state, so both must outlive the routes. Handlers that
// read state directly lock its mutex, which works only because route_answer calls them without
// holding it.
void install_builtin_routes(OnlineFake& fake, OnlineFake::State& state) {
  fake.route(
      "POST", "/session/minecraft/join",
      [&state](const RouteCall& call) {
        const json body = json::parse(call.request.body, nullptr, false);
        // All three members must be strings before they are used, since get<std::string> throws on
        // another type.
        if (!body.is_object() || !body.contains("serverId") || !body["serverId"].is_string() ||
            !body.contains("selectedProfile") || !body["selectedProfile"].is_string() ||
            !body.contains("accessToken") || !body["accessToken"].is_string()) {
          return FakeHttpResponse::error(400, "BAD_REQUEST");
        }
        // Clients may send the profile id without dashes or in upper case. The join record keeps
        // this normalised form, and serve_session later reports it as the player's uuid.
        const std::string uuid = dashed(core::lowered_ascii(body["selectedProfile"].get<std::string>()));
        const std::string token = body["accessToken"].get<std::string>();
        const std::scoped_lock lock(state.mutex);
        // A failure status set for the join is answered before the token is looked at, and no join
        // is recorded. The session waiting on that serverId then finds none and answers
        // AUTH_FAILED.
        if (state.join_status < 200 || state.join_status > 299) return FakeHttpResponse::empty(state.join_status);
        // While no tokens are registered, any token may join. Once there is one, an unknown uuid
        // or a differing token gets 403.
        if (!state.tokens_by_uuid.empty()) {
          const auto known = state.tokens_by_uuid.find(uuid);
          if (known == state.tokens_by_uuid.end() || known->second != token) return FakeHttpResponse::empty(403);
        }
        // Filed under the serverId from the session's challenge, which is how serve_session finds
        // it again. A second join with the same id replaces the first.
        state.joins[body["serverId"].get<std::string>()] = JoinRecord{uuid, token};
        return FakeHttpResponse::empty(state.join_status);
      },
      RouteAuth::None);

  fake.route(
      "GET", "/texture/:hash",
      [&state](const RouteCall& call) {
        const std::scoped_lock lock(state.mutex);
        const auto found = state.textures.find(call.params.at("hash"));
        if (found == state.textures.end()) return FakeHttpResponse::empty(404);
        return FakeHttpResponse::bytes(200, found->second, "image/png");
      },
      RouteAuth::None);

  // Control routes; none of them enters the log.
  const auto control = [&fake](std::string method, std::string path, RouteHandler handler) {
    // The prefix matters beyond the name: answer_http recognises control requests by "/_fake/" and
    // keeps them away from both the log and the HTTP scripts.
    fake.route(std::move(method), "/_fake/" + std::move(path), std::move(handler), RouteAuth::None);
  };
  control("POST", "reset", [&fake](const RouteCall&) {
    fake.reset();
    return FakeHttpResponse::empty(204);
  });
  control("POST", "script", [&fake](const RouteCall& call) {
    const json body = body_of(call);
    // Either member may be left out, which counts as an empty array. Entries are handed over in
    // the order of the array.
    for (const auto& entry : body.value("http", json::array())) fake.script(http_script_from_json(entry));
    for (const auto& entry : body.value("session", json::array())) fake.script(session_script_from_json(entry));
    return FakeHttpResponse::empty(204);
  });
  // {"type": "link_code_confirm", "steps": [{"kind": "linkResult", "fields": {...}, "requestId": ...}, ...]}
  control("POST", "link", [&fake](const RouteCall& call) {
    const json body = body_of(call);
    static const std::map<std::string, LinkStep::Kind> kinds = {
        {"preview", LinkStep::Kind::Preview}, {"linkResult", LinkStep::Kind::LinkResult},
        {"error", LinkStep::Kind::Error},     {"authenticated", LinkStep::Kind::Authenticated},
        {"silence", LinkStep::Kind::Silence}, {"close", LinkStep::Kind::Close}};
    std::vector<LinkStep> steps;
    for (const auto& entry : body.value("steps", json::array())) {
      const auto kind = kinds.find(entry.value("kind", std::string()));
      // The steps are gathered first and handed to script_link only after the loop, so an unknown
      // kind is refused without leaving half a script behind.
      if (kind == kinds.end()) return FakeHttpResponse::error(400, "UNKNOWN_STEP");
      LinkStep step{kind->second, entry.value("fields", json::object())};
      if (entry.contains("requestId")) step.requestId = entry["requestId"];
      steps.push_back(std::move(step));
    }
    fake.script_link(body.value("type", std::string()), std::move(steps));
    return FakeHttpResponse::empty(204);
  });
  control("POST", "push", [&fake](const RouteCall& call) {
    fake.push(frame_from_json(body_of(call)));
    return FakeHttpResponse::empty(204);
  });
  control("POST", "close", [&fake](const RouteCall& call) {
    fake.close_sessions(body_of(call).value("closeFrame", true));
    return FakeHttpResponse::empty(204);
  });
  control("POST", "players", [&fake](const RouteCall& call) {
    const json body = body_of(call);
    fake.add_player(body.value("name", std::string()), body.value("uuid", std::string()),
                    body.value("accessToken", std::string()));
    return FakeHttpResponse::empty(204);
  });
  control("POST", "linked", [&fake](const RouteCall& call) {
    const json body = body_of(call);
    // "linked" defaults to true. A player whose flag is false gets "unlinked" from serve_session
    // in place of a bearer.
    fake.set_linked(body.value("uuid", std::string()), body.value("linked", true));
    return FakeHttpResponse::empty(204);
  });
  control("POST", "join", [&fake](const RouteCall& call) {
    // The default of 204 means that a body without "status" makes joins succeed again.
    fake.set_join_status(body_of(call).value("status", 204));
    return FakeHttpResponse::empty(204);
  });
  control("POST", "textures", [&fake](const RouteCall& call) {
    const json body = body_of(call);
    fake.add_texture(body.value("hash", std::string()),
                     core::base64_decode(body.value("base64", std::string())).value_or(""));
    return FakeHttpResponse::empty(204);
  });
  control("POST", "capabilities", [&fake](const RouteCall& call) {
    std::vector<std::string> names;
    // value returns a copy that the loop keeps alive, so it doesn't matter that the object from
    // body_of is gone once the loop starts. Entries that aren't strings are skipped.
    for (const auto& name : body_of(call).value("capabilities", json::array()))
      if (name.is_string()) names.push_back(name.get<std::string>());
    fake.grant_capabilities(std::move(names));
    return FakeHttpResponse::empty(204);
  });
  control("POST", "forget-bearers", [&fake](const RouteCall&) {
    fake.forget_bearers();
    return FakeHttpResponse::empty(204);
  });
  control("GET", "log", [&fake](const RouteCall&) {
    json events = json::array();
    for (const auto& event : fake.log()) events.push_back(event_json(event));
    return FakeHttpResponse::json(200, events);
  });
  control("GET", "sessions", [&fake](const RouteCall&) {
    json players = json::array();
    for (const auto& player : fake.sessions()) {
      players.push_back({{"name", player.name},
                         {"uuid", player.uuid},
                         {"bearer", player.bearer},
                         {"capabilities", player.capabilities}});
    }
    return FakeHttpResponse::json(200, json{{"open", fake.open_sessions()}, {"issued", players}});
  });
}

}  // namespace tesk::test::online
