/*
 * Keeps an in-memory cape library per player uuid and registers the HTTP routes that read and
 * change it, including the conflicts and failures a client has to cope with. Handlers lock the
 * service's mutex_ and look up the library; the session routes mostly answer with the player's
 * whole document, so the client sees the new state at once. Changing the selection, a slot or a
 * cape, and deleting a cape, requires the revision the client last saw; a mismatch gets 409 and
 * changes nothing. The official capes identify the player by request headers instead, and a
 * control route seeds libraries from outside.
 */
#include "fakes/online/cape_service.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "core/digest.h"
#include "core/text.h"

namespace tesk::test::online {
namespace {

using json = nlohmann::json;

using core::sha256_hex;

// Text that can't be decoded becomes an empty string, so callers don't distinguish it from an
// empty picture.
std::string decode_base64(const std::string& text) { return core::base64_decode(text).value_or(""); }

std::string new_id() {
  // The generator is shared by all callers and isn't safe for concurrent use, hence a mutex of its
  // own next to it.
  static std::mt19937_64 random{std::random_device{}()};
  static std::mutex mutex;
  const std::scoped_lock lock(mutex);
  const std::uint64_t a = random();
  const std::uint64_t b = random();
  // Holds the 36 characters of a version 4 UUID and the terminator. The literal 4 and 8 are its
  // version and variant digits; the 12 bits of a & 0xFFF and of b >> 52 fill the three places
  // after each.
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-8%03x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                static_cast<unsigned>(b >> 52), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  return text;
}

// Hash and size are computed from the picture on every call, so they can't drift from the stored
// bytes.
json cape_json(const FakeCape& cape) {
  return {{"id", cape.id},         {"hash", sha256_hex(cape.png)}, {"name", cape.name},
          {"status", cape.status}, {"revision", cape.revision},    {"bytes", cape.png.size()}};
}

// Nothing stored means 404; a stored but empty picture is still a 200 with no bytes.
FakeHttpResponse picture(const std::optional<std::string>& png) {
  if (!png) return FakeHttpResponse::error(404, "CAPE_NOT_FOUND");
  return FakeHttpResponse::bytes(200, *png, "image/png");
}

}  // namespace

// The first access creates the library, so an unknown uuid gets a default one and not an error.
// The callers in the routes hold mutex_, and the reference must not be kept beyond that lock,
// since reset() destroys the libraries.
FakeLibrary& CapeService::library(const std::string& uuid) { return libraries_[uuid]; }

void CapeService::reset() {
  // Requests may be running on other threads, so the lock keeps a reset from pulling a library
  // away from a handler in progress.
  const std::scoped_lock lock(mutex_);
  libraries_.clear();
  upload_ids_.clear();
  uploadKeys.clear();
  refusedQueryOptions = 0;
  officialChangeStatus.reset();
  officialMayHaveApplied = false;
}

// Takes no lock itself: the caller must hold mutex_, as with_library does, and locking again here
// would deadlock.
json CapeService::document(const std::string& uuid) {
  FakeLibrary& lib = library(uuid);
  json custom = json::array();
  for (const FakeCape& cape : lib.custom) custom.push_back(cape_json(cape));
  json granted = json::array();
  for (const FakeCape& cape : lib.granted) granted.push_back(cape_json(cape));
  json slots = json::array();
  for (const FakeSlot& slot : lib.slots) {
    json entry = {{"id", slot.id},     {"slotNo", slot.slotNo}, {"active", slot.active}, {"revision", slot.revision},
                  {"canUpload", true}, {"uploadsUsed", 0},      {"item", nullptr}};
    // A slot without a picture keeps the null item set above.
    if (slot.png)
      entry["item"] = {{"hash", sha256_hex(*slot.png)},
                       {"status", "AVAILABLE"},
                       {"frames", slot.frames},
                       {"frameWidth", 128},
                       {"frameHeight", 64},
                       {"delays", slot.delays}};
    slots.push_back(std::move(entry));
  }
  // canAdd uses the same strict comparison as the upload route: with a limit of 3, two capes allow
  // another and three don't.
  return {{"minecraftUuid", uuid},
          {"selection", lib.selection},
          {"permissions", {{"upload", true}, {"manage", true}}},
          {"capeQuota",
           {{"canAdd", lib.custom.size() < lib.limit},
            {"overLimit", false},
            {"used", lib.custom.size()},
            {"limit", lib.limit}}},
          {"granted", {{"items", granted}}},
          {"animated", {{"enabled", true}, {"maxSlots", 2}, {"uploadsLimit", 5}, {"slots", slots}}},
          {"items", custom}};
}

std::shared_ptr<CapeService> install_cape_routes(OnlineFake& fake) {
  auto service = std::make_shared<CapeService>();
  // The reset hook doesn't keep the service alive and does nothing once it is gone; the route
  // handlers hold it by shared_ptr.
  std::weak_ptr<CapeService> weak = service;
  fake.on_reset([weak] {
    if (auto held = weak.lock()) held->reset();
  });
  // Wraps a handler so that it runs with mutex_ held and the session player's library at hand. The
  // body must therefore not lock mutex_ again. It dereferences call.player, so it doesn't suit the
  // RouteAuth::None routes below, which work out the uuid themselves.
  const auto with_library = [service](auto&& body) {
    return [service, body](const RouteCall& call) -> FakeHttpResponse {
      const std::scoped_lock lock(service->mutex_);
      return body(*service, service->library(call.player->uuid), call);
    };
  };
  // Merges extra into the top level of the document, where an equal key would replace the
  // document's own. Call it after the change, since the document is built here.
  const auto library_answer = [](CapeService& s, const RouteCall& call, json extra = json::object()) {
    json doc = s.document(call.player->uuid);
    doc.update(extra);
    return FakeHttpResponse::json(200, doc);
  };

  fake.route("GET", "/v1/community/capes",
             with_library([library_answer](CapeService& s, FakeLibrary&, const RouteCall& call) {
               const bool large = call.request.query_value("animated_large").has_value();
               const bool granted = call.request.query_value("granted").has_value();
               // Each level refuses more: 1 rejects animated_large, 2 also granted, 3 every
               // request. A client that drops its options one by one can thus be made to succeed
               // at a chosen step.
               if ((large && s.refusedQueryOptions >= 1) || (granted && s.refusedQueryOptions >= 2) ||
                   s.refusedQueryOptions >= 3)
                 return FakeHttpResponse::error(400, "BAD_QUERY");
               return library_answer(s, call);
             }));

  fake.route("PUT", "/v1/community/capes/selection",
             with_library([library_answer](CapeService& s, FakeLibrary& lib, const RouteCall& call) {
               // With exceptions turned off, unreadable JSON gives a discarded value, which the
               // is_object test below rejects along with arrays and plain values.
               const json body = json::parse(call.request.body, nullptr, false);
               if (!body.is_object() || !body.contains("kind")) return FakeHttpResponse::error(400, "BAD_BODY");
               // A missing expectedRevision becomes null, which doesn't equal a number, so leaving
               // it out is a conflict as well.
               if (body.value("expectedRevision", json()) != lib.selection["revision"])
                 return FakeHttpResponse::error(409, "CAPE_CONFLICT");
               // The body replaces the old selection entirely, and the server sets the revision
               // whatever the body says. From revision 4, a request expecting 4 stores 5; sending
               // it again gets 409.
               json selection = body;
               selection.erase("expectedRevision");
               selection["revision"] = lib.selection["revision"].get<std::int64_t>() + 1;
               lib.selection = selection;
               return library_answer(s, call);
             }));

  fake.route("POST", "/v1/community/capes",
             with_library([library_answer](CapeService& s, FakeLibrary& lib, const RouteCall& call) {
               const json body = json::parse(call.request.body, nullptr, false);
               if (!body.is_object() || !body.contains("pngBase64")) return FakeHttpResponse::error(400, "BAD_BODY");
               const auto key = call.request.header("idempotency-key");
               // Noted before the duplicate and limit checks, so a test can see the key of retries
               // and of refused uploads too.
               if (key) s.uploadKeys.push_back(*key);
               if (key) {
                 // Comes before the limit check, so repeating an upload that succeeded still gets
                 // its id even if that upload filled the library.
                 if (const auto known = s.upload_ids_.find(*key); known != s.upload_ids_.end())
                   return library_answer(s, call, {{"uploadedId", known->second}, {"deduplicated", true}});
               }
               if (lib.custom.size() >= lib.limit) return FakeHttpResponse::error(409, "CAPES_LIMIT");
               const std::string png = decode_base64(body["pngBase64"].get<std::string>());
               // The same bytes under another key or none lead back to the existing cape. The
               // limit was tested first, so in a full library such an upload gets 409.
               for (const FakeCape& cape : lib.custom)
                 if (cape.png == png) return library_answer(s, call, {{"uploadedId", cape.id}, {"deduplicated", true}});
               // Status and revision aren't given here and take the type's defaults.
               FakeCape cape{new_id(), body.value("name", ""), png};
               lib.custom.push_back(cape);
               if (key) s.upload_ids_[*key] = cape.id;
               return library_answer(s, call, {{"uploadedId", cape.id}, {"deduplicated", false}});
             }));

  fake.route("PUT", "/v1/community/capes/animated/:id",
             with_library([library_answer](CapeService& s, FakeLibrary& lib, const RouteCall& call) {
               const json body = json::parse(call.request.body, nullptr, false);
               if (const auto key = call.request.header("idempotency-key")) s.uploadKeys.push_back(*key);
               for (FakeSlot& slot : lib.slots) {
                 if (slot.id != call.params.at("id")) continue;
                 // Checked before the revision, so a locked slot reports that even when the
                 // revision is stale too.
                 if (!slot.active) return FakeHttpResponse::error(409, "ANIMATED_SLOT_LOCKED");
                 if (body.value("expectedRevision", json()) != slot.revision)
                   return FakeHttpResponse::error(409, "ANIMATED_SLOT_CONFLICT");
                 // Picture, frames and delays are replaced as a set: a field left out is not kept
                 // from before, so missing frames become 0 and missing delays an empty list.
                 slot.png = decode_base64(body.value("pngBase64", ""));
                 slot.frames = body.value("frames", 0U);
                 slot.delays = body.value("delays", std::vector<std::uint32_t>{});
                 ++slot.revision;
                 return library_answer(s, call, {{"animatedSlotId", slot.id}});
               }
               return FakeHttpResponse::error(404, "CAPE_NOT_FOUND");
             }));

  fake.route("PUT", "/v1/community/capes/:id",
             with_library([library_answer](CapeService& s, FakeLibrary& lib, const RouteCall& call) {
               const json body = json::parse(call.request.body, nullptr, false);
               for (FakeCape& cape : lib.custom) {
                 if (cape.id != call.params.at("id")) continue;
                 // The is_object test must come first, because value() throws on anything else.
                 // Such a body gets the same 409 as a stale revision.
                 if (!body.is_object() || body.value("expectedRevision", json()) != cape.revision)
                   return FakeHttpResponse::error(409, "CAPE_CONFLICT");
                 // Unlike the slot fields above, a name left out keeps its old value; the revision
                 // still goes up.
                 cape.name = body.value("name", cape.name);
                 ++cape.revision;
                 return library_answer(s, call);
               }
               return FakeHttpResponse::error(404, "CAPE_NOT_FOUND");
             }));

  fake.route("DELETE", "/v1/community/capes/:id",
             with_library([library_answer](CapeService& s, FakeLibrary& lib, const RouteCall& call) {
               const auto found = std::find_if(lib.custom.begin(), lib.custom.end(),
                                               [&](const FakeCape& cape) { return cape.id == call.params.at("id"); });
               if (found == lib.custom.end()) return FakeHttpResponse::error(404, "CAPE_NOT_FOUND");
               // The revision comes in the query and is compared as text, so "03" doesn't match 3.
               // A missing one doesn't match either and gets 409.
               if (call.request.query_value("revision") != std::to_string(found->revision))
                 return FakeHttpResponse::error(409, "CAPE_CONFLICT");
               lib.custom.erase(found);
               return library_answer(s, call);
             }));

  // Searches the player's own capes alone, so the id of a granted cape gives 404 on the two routes
  // that use it.
  const auto own_picture = [](FakeLibrary& lib, const std::string& id) -> std::optional<std::string> {
    for (const FakeCape& cape : lib.custom)
      if (cape.id == id) return cape.png;
    return std::nullopt;
  };
  fake.route("GET", "/v1/community/capes/:id/image",
             with_library([own_picture](CapeService&, FakeLibrary& lib, const RouteCall& call) {
               return picture(own_picture(lib, call.params.at("id")));
             }));
  fake.route("GET", "/v1/community/capes/:id/download",
             with_library([own_picture](CapeService&, FakeLibrary& lib, const RouteCall& call) {
               return picture(own_picture(lib, call.params.at("id")));
             }));
  fake.route("GET", "/v1/community/capes/granted/:id/image",
             with_library([](CapeService&, FakeLibrary& lib, const RouteCall& call) {
               for (const FakeCape& cape : lib.granted)
                 if (cape.id == call.params.at("id")) return picture(cape.png);
               return picture(std::nullopt);
             }));
  fake.route("GET", "/v1/community/capes/animated/:id/image",
             with_library([](CapeService&, FakeLibrary& lib, const RouteCall& call) {
               // An empty slot passes its missing picture on and so gets the same 404 as an
               // unknown id.
               for (const FakeSlot& slot : lib.slots)
                 if (slot.id == call.params.at("id")) return picture(slot.png);
               return picture(std::nullopt);
             }));

  // The official capes answer to the game token and the player's uuid, not the session.
  const auto official_player = [](const RouteCall& call) -> std::optional<std::string> {
    const auto uuid = call.request.header("x-minecraft-uuid");
    const auto auth = call.request.header("authorization");
    // "Bearer " is 7 characters long, so a header of that size carries no token. The token's
    // content isn't compared with anything.
    if (!uuid || !auth || !auth->starts_with("Bearer ") || auth->size() <= 7) return std::nullopt;
    return uuid;
  };
  const auto official_list = [](FakeLibrary& lib) {
    json capes = json::array();
    for (const FakeOfficialCape& cape : lib.official)
      capes.push_back(
          {{"id", cape.id}, {"alias", cape.alias}, {"url", "https://textures.minecraft.net/texture/" + cape.hash}});
    // With no active cape the field is still present, as null.
    return json{{"capes", capes}, {"activeCapeId", lib.activeOfficial ? json(*lib.activeOfficial) : json(nullptr)}};
  };
  fake.route(
      "GET", "/v1/capes/official",
      [service, official_player, official_list](const RouteCall& call) {
        const auto uuid = official_player(call);
        if (!uuid) return FakeHttpResponse::error(401, "UNAUTHORIZED");
        // These routes bypass with_library and must lock for themselves. The header check comes
        // earlier, as it touches no shared state.
        const std::scoped_lock lock(service->mutex_);
        return FakeHttpResponse::json(200, official_list(service->library(*uuid)));
      },
      RouteAuth::None);
  fake.route(
      "PUT", "/v1/capes/official/active",
      [service, official_player](const RouteCall& call) {
        const auto uuid = official_player(call);
        if (!uuid) return FakeHttpResponse::error(401, "UNAUTHORIZED");
        const json body = json::parse(call.request.body, nullptr, false);
        const std::scoped_lock lock(service->mutex_);
        FakeLibrary& lib = service->library(*uuid);
        // A body that isn't an object or has no capeId goes through the same ownership check with
        // an empty id.
        const std::string id = body.is_object() ? body.value("capeId", "") : "";
        const bool owned = std::any_of(lib.official.begin(), lib.official.end(),
                                       [&](const FakeOfficialCape& cape) { return cape.id == id; });
        // Decided before the scripted failure below, so a cape the player doesn't own gets 404
        // even while officialChangeStatus is set.
        if (!owned) return FakeHttpResponse::error(404, "OFFICIAL_CAPE_NOT_OWNED");
        if (service->officialChangeStatus) {
          // The change goes through, but the answer says otherwise.
          lib.activeOfficial = id;
          return FakeHttpResponse::json(*service->officialChangeStatus,
                                        {{"code", "UPSTREAM"}, {"mayHaveApplied", service->officialMayHaveApplied}});
        }
        lib.activeOfficial = id;
        return FakeHttpResponse::empty(204);
      },
      RouteAuth::None);

  // The executable's seeding: {"uuid", "official": [{id, alias, hash}], "active", "custom": [{name, pngBase64}]}.
  fake.route(
      "POST", "/_control/capes",
      [service](const RouteCall& call) {
        const json body = json::parse(call.request.body, nullptr, false);
        if (!body.is_object() || !body.contains("uuid")) return FakeHttpResponse::error(400, "BAD_BODY");
        const std::scoped_lock lock(service->mutex_);
        FakeLibrary& lib = service->library(body["uuid"].get<std::string>());
        // Seeding adds to what is there, so posting the same official capes twice lists them
        // twice.
        for (const json& cape : body.value("official", json::array()))
          lib.official.push_back({cape.value("id", ""), cape.value("alias", ""), cape.value("hash", "")});
        // Left out or not a string, the active cape stays as it was. The id isn't checked against
        // the official list.
        if (body.contains("active") && body["active"].is_string())
          lib.activeOfficial = body["active"].get<std::string>();
        // Goes around the upload route, so neither the limit nor the search for equal pictures
        // applies, and each cape gets a fresh id.
        for (const json& cape : body.value("custom", json::array()))
          lib.custom.push_back({new_id(), cape.value("name", ""), decode_base64(cape.value("pngBase64", ""))});
        return FakeHttpResponse::empty(204);
      },
      RouteAuth::None);
  return service;
}

}  // namespace tesk::test::online
