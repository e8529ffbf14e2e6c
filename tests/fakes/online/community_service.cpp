/*
 * Keeps two maps of JSON records by player uuid and one ready-made body for the public count, and
 * answers the community requests from them. Tests and the control route change the state through
 * the same setters, so the next GET sees either kind of change. One mutex guards all three
 * members; the setters and reset lock it themselves, so code that holds it must not call them. The
 * route handlers own the service jointly with the caller, while the reset hook holds only a weak
 * reference.
 */
#include "fakes/online/community_service.h"

#include <utility>

namespace tesk::test::online {
namespace {

using json = nlohmann::json;

void set_record(std::map<std::string, json>& records, const std::string& uuid, std::optional<json> record) {
  if (record) {
    records[uuid] = std::move(*record);
  } else {
    records.erase(uuid);
  }
}

// Reads call.player without a check, so it suits only routes where a request without a player has
// been refused beforehand, as route_answer does with 401 for RouteAuth::Session.
FakeHttpResponse record_of(std::mutex& mutex, const std::map<std::string, json>& records, const RouteCall& call) {
  const std::scoped_lock lock(mutex);
  const auto found = records.find(call.player->uuid);
  if (found == records.end()) return FakeHttpResponse::error(404, "NOT_FOUND");
  return FakeHttpResponse::json(200, found->second);
}

}  // namespace

void CommunityService::set_account(const std::string& uuid, std::optional<json> account) {
  const std::scoped_lock lock(mutex_);
  set_record(accounts_, uuid, std::move(account));
}

void CommunityService::set_activity(const std::string& uuid, std::optional<json> activity) {
  const std::scoped_lock lock(mutex_);
  set_record(activities_, uuid, std::move(activity));
}

void CommunityService::set_online_body(std::string body) {
  const std::scoped_lock lock(mutex_);
  online_body_ = std::move(body);
}

// Takes no lock, because set_online_body locks the mutex and a std::mutex can't be locked twice by
// one thread. A count of 5 becomes the body {"count":5}.
void CommunityService::set_online_count(std::uint64_t count) { set_online_body(json{{"count", count}}.dump()); }

void CommunityService::reset() {
  const std::scoped_lock lock(mutex_);
  accounts_.clear();
  activities_.clear();
  online_body_ = R"({"count":0})";
}

std::shared_ptr<CommunityService> install_community_routes(OnlineFake& fake) {
  auto service = std::make_shared<CommunityService>();
  std::weak_ptr<CommunityService> weak = service;
  fake.on_reset([weak] {
    if (auto alive = weak.lock()) alive->reset();
  });
  fake.route("GET", "/v1/community/account",
             [service](const RouteCall& call) { return record_of(service->mutex_, service->accounts_, call); });
  fake.route("GET", "/v1/community/activity",
             [service](const RouteCall& call) { return record_of(service->mutex_, service->activities_, call); });
  fake.route(
      "GET", "/v1/stats/online",
      [service](const RouteCall&) {
        const std::scoped_lock lock(service->mutex_);
        return FakeHttpResponse::bytes(200, service->online_body_, "application/json");
      },
      RouteAuth::None);
  fake.route(
      "POST", "/_fake/community",
      [service](const RouteCall& call) {
        // With exceptions off, a failed parse gives a discarded value, which isn't an object and
        // so gets the same 400 as a JSON array or number.
        const json body = json::parse(call.request.body, nullptr, false);
        if (!body.is_object()) return FakeHttpResponse::error(400, "BAD_REQUEST");
        const std::string uuid = body.value("uuid", std::string());
        const auto optional_member = [&](const char* key) -> std::optional<json> {
          // Callers check contains first: body is const, and operator[] on a const object must not
          // be given a missing key.
          const json& value = body[key];
          return value.is_null() ? std::nullopt : std::optional<json>(value);
        };
        if (body.contains("account")) service->set_account(uuid, optional_member("account"));
        if (body.contains("activity")) service->set_activity(uuid, optional_member("activity"));
        if (body.contains("onlineCount")) {
          const json& count = body["onlineCount"];
          // A string goes out byte for byte, so malformed JSON can be served too; the number 7
          // becomes {"count":7}.
          service->set_online_body(count.is_string() ? count.get<std::string>() : json{{"count", count}}.dump());
        }
        return FakeHttpResponse::empty(204);
      },
      RouteAuth::None);
  return service;
}

}  // namespace tesk::test::online
