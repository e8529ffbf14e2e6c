// The beta client against a loopback fake of the beta service and the
// session server's join call: one access flow for many threads, one renewal
// after a 401, nothing more after a 403, and URLs refused before any request.

#include "game/beta/beta.h"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/digest.h"
#include "fakes/loopback_http_server.h"
#include "game/beta/beta_testing.h"
#include "game/fake_beta_service.h"
#include "game/files/download_pool.h"
#include "game/install/installed_manifest.h"
#include "game/install/receipt.h"
#include "game/launch/launch_sync.h"
#include "launcher/assembly.h"
#include "support/recording_app.h"
#include "support/temp_dir.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::FakeRequest;
using test::FakeResponse;

// Each test builds a client from a loopback service that counts what reaches it, then judges the
// client by those counts as well as by its answers. An access flow runs challenge, join and
// session in that order and yields a bearer; object and manifest requests carry it. Tests set the
// service's answers first, take the client, send, then compare flows, requests and errors. The
// fixture is new for each test, so its counters start at zero. Tests that walk a table build a
// service per case where the client's state could carry over.
class BetaTest : public ::testing::Test {
 protected:
  // Downloads every object at once on eight threads through the client.
  std::vector<DownloadOutcome> download_objects(const BetaClientPtr& client, int files) {
    // Filled completely before the pool starts, so the service already holds all the objects when
    // the first thread asks for one.
    std::vector<DownloadRequest> requests;
    for (int i = 0; i < files; ++i) {
      // The number and the letter make the contents differ, so every file has its own digest and
      // path: file 0 is "object 0" and 20000 times "a", 20008 bytes in all.
      const std::string bytes = "object " + std::to_string(i) + std::string(20000, static_cast<char>('a' + i));
      const std::string path = beta_.serve_object(bytes);
      requests.push_back({beta_.url(path), dir_ / ("objects/" + std::to_string(i)), core::sha256_hex(bytes),
                          "object " + std::to_string(i), bytes.size(), false});
    }
    // Stays false for the whole call, so a missing file can only come from the client or the
    // service, not from a cancelled batch.
    std::atomic<bool> stop{false};
    DownloadPoolOptions options;
    options.download.sender = beta_download_sender(client);
    // Pauses return at once, so a retried download costs the test no time.
    options.download.wait = [](std::chrono::milliseconds) {};
    // One failed file does not end the batch, so the other threads still meet the service and the
    // counts cover them too.
    options.stop_after_failure = [](std::size_t, const GameError&) { return false; };
    return download_all(requests, kMaxDownloadWorkers, {}, stop, options);
  }

  // The Authorization header of every object request in the order recorded. A request without one
  // adds an empty string instead of being left out, so comparing the whole list also catches a
  // download sent without a bearer.
  std::vector<std::string> object_authorizations() const {
    std::vector<std::string> sent;
    for (const auto& request : beta_.recorded())
      if (request.path.starts_with(kObjects)) sent.push_back(request.header("Authorization").value_or(""));
    return sent;
  }

  test::TempDir dir_;
  FakeBetaService beta_;
};

// The client starts without a bearer, so the eight threads meet the empty state together. Without
// sharing there could be up to eight flows.
TEST_F(BetaTest, EightParallelDownloadsNeedExactlyOneAccessFlow) {
  const auto client = beta_.client();
  const auto outcomes = download_objects(client, 8);
  // The text after << is evaluated only when the expectation fails, so the empty optional of a
  // successful outcome is not dereferenced.
  for (const auto& outcome : outcomes) EXPECT_FALSE(outcome.failure) << game_error_text(*outcome.failure);
  EXPECT_EQ(beta_.count("/v1/beta/challenge"), 1u);
  EXPECT_EQ(beta_.count("/session/minecraft/join"), 1u);
  EXPECT_EQ(beta_.flows(), 1u);
  // Comparing with a list of exactly eight equal values proves two things: all objects went out
  // under the first flow's bearer, and no object was requested a second time.
  EXPECT_EQ(object_authorizations(), std::vector<std::string>(8, "Bearer " + bearer(1)));

  // What the flow sent, keys in their order; the bearer went to no flow request.
  for (const auto& request : beta_.recorded()) {
    if (request.path == "/session/minecraft/join") {
      EXPECT_EQ(request.header("Content-Type"), "application/json");
      // Compared as text, not as parsed JSON, so added white space or an extra member fails as
      // well. The serverId is the one the challenge gave.
      EXPECT_EQ(request.body, R"({"accessToken":"minecraft-token","selectedProfile":")" + std::string(kUuid) +
                                  R"(","serverId":")" + std::string(kServerId) + R"("})");
    } else if (request.path == "/v1/beta/session") {
      // The session step trades the challenge's ticket for the bearer and names the player; the
      // Minecraft access token goes to the join only.
      EXPECT_EQ(request.body, R"({"ticket":"ticket-1","username":"Alex"})");
    }
    if (!request.path.starts_with(kObjects)) {
      EXPECT_FALSE(request.header("Authorization"));
    }
  }
}

// The first flow yields bearer 1, which the service refuses, and the second yields bearer 2, which
// it takes. If each refused thread renewed for itself, there could be 1 + 8 = 9 flows instead of
// 2.
TEST_F(BetaTest, A401ForTheBearerGivesOneFreshGrantForAllThreads) {
  beta_.accept_only("Bearer " + bearer(2));
  const auto outcomes = download_objects(beta_.client(), 8);
  for (const auto& outcome : outcomes) EXPECT_FALSE(outcome.failure) << game_error_text(*outcome.failure);
  EXPECT_EQ(beta_.flows(), 2u);
  EXPECT_EQ(beta_.count("/session/minecraft/join"), 2u);
}

TEST_F(BetaTest, A401AfterTheFreshGrantIsDenied) {
  // Matches no header the client can send, so the renewed bearer is refused like the first.
  beta_.accept_only("never");
  const auto client = beta_.client();
  const std::string path = beta_.serve_object("some bytes");
  // Sent directly instead of through the pool, so the count of requests for the path holds only
  // the client's own repeat and no download retries.
  const auto answer = beta_request(*client, beta_.url(path), std::nullopt);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), GameError::text(GameErrorKind::BetaDenied, "Beta access denied or expired"));
  // Request, 401, second flow, repeated request, 401, denial: two flows and two requests for the
  // path. A third of either would mean that the client loops on a refusal.
  EXPECT_EQ(beta_.flows(), 2u);
  EXPECT_EQ(beta_.count(path), 2u);
}

TEST_F(BetaTest, A403EndsTheClientWithoutFurtherTraffic) {
  const auto client = beta_.client();
  beta_.set_object_status(403);
  const auto outcomes = download_objects(client, 3);
  // Which of the parallel downloads reports a failure is left open; the rule is that a reported
  // one is a denial, not a network or service error.
  for (const auto& outcome : outcomes) {
    if (outcome.failure) {
      EXPECT_EQ(outcome.failure->kind, GameErrorKind::BetaDenied);
    }
  }
  // The refusal is kept in the client itself, so it holds for later calls and for every thread
  // that shares the client.
  EXPECT_TRUE(client->denied.load());
  // Taken once the pool has returned, so no request is still under way that could raise the number
  // later.
  const std::size_t sent = beta_.requests();

  // From here the service would answer normally, so the refusals that follow can only come from
  // the client's stored denial.
  beta_.set_object_status(200);
  const std::string path = beta_.serve_object("later");
  const auto later = beta_request(*client, beta_.url(path), std::nullopt);
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().kind, GameErrorKind::BetaDenied);
  // The manifest goes through the same client and is stopped by the same denial, which the
  // unchanged request count confirms.
  EXPECT_FALSE(fetch_beta_manifest(*client));
  EXPECT_EQ(beta_.requests(), sent);
}

// Two statuses at three steps give six cases. In the flow a 401 is final at once, unlike a 401 for
// an object, which earns one renewal.
TEST_F(BetaTest, ADenialInTheAccessFlowEndsTheClientToo) {
  for (const int status : {401, 403}) {
    for (const char* step : {"challenge", "join", "session"}) {
      // A denial stays with its client, so each case needs a new service and client; otherwise the
      // second case would pass on the first one's denial.
      FakeBetaService beta;
      const FakeResponse refusal = FakeResponse::text(status, "");
      if (std::string_view(step) == "challenge") beta.set_challenge(refusal);
      if (std::string_view(step) == "join") beta.set_join(refusal);
      if (std::string_view(step) == "session") beta.set_grant(refusal);
      const auto client = beta.client();
      const std::string path = beta.serve_object("bytes");
      const auto first = beta_request(*client, beta.url(path), std::nullopt);
      ASSERT_FALSE(first) << step;
      EXPECT_EQ(first.error().kind, GameErrorKind::BetaDenied) << step << " " << status;
      const std::size_t sent = beta.requests();
      // The second call must fail without starting another flow, even though the first never
      // obtained a bearer.
      EXPECT_FALSE(beta_request(*client, beta.url(path), std::nullopt));
      EXPECT_EQ(beta.requests(), sent) << step;
      // The object is asked for only after a flow has succeeded, so its path stays untouched.
      EXPECT_EQ(beta.count(path), 0u);
    }
  }
}

TEST_F(BetaTest, URLsOutsideTheAllowedFormsAreRefusedBeforeAnyRequest) {
  const auto client = beta_.client();
  // Any valid digest serves here, because the URL's form is judged before the service is asked
  // whether the object exists.
  const std::string sha = core::sha256_hex("x");
  std::string upper = sha;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<std::string> refused = {
      beta_.url(std::string(kObjects) + (sha[0] == 'f' ? "00" : "ff") + "/" + sha),  // folder is not the digest's start
      beta_.url(std::string(kObjects) + upper.substr(0, 2) + "/" + upper),           // upper-case digest
      beta_.url(std::string(kObjects) + sha.substr(0, 2) + "/" + sha + "?v=1"),      // a query
      beta_.url("/v1/beta/manifest?"),
      beta_.url("/v1/beta/manifest#top"),
      beta_.url(std::string(kObjects) + sha.substr(0, 2) + "/" + sha.substr(0, 63)),
      beta_.url("/v1/beta/files/game/bootstrap/sha256/" + sha + ".ZIP"),
      beta_.url("/v1/beta/launcher/installers/sha256/" + sha + ".zip"),
      beta_.url("/v1/beta/challenge"),
      beta_.url("/v1/beta/manifest/"),
      "http://127.0.0.2" + beta_.url("/v1/beta/manifest").substr(std::string("http://127.0.0.1").size()),
      "http://127.0.0.1:9/v1/beta/manifest",
      "http://user:pw@" + beta_.url("/v1/beta/manifest").substr(7),
      "not a url",
  };
  for (const auto& url : refused) {
    const auto answer = beta_request(*client, url, std::nullopt);
    ASSERT_FALSE(answer) << url;
    // A refused URL counts as unavailable, not as denied: it says nothing about the player's
    // access.
    EXPECT_EQ(answer.error(), GameError::text(GameErrorKind::BetaUnavailable, "Beta service unavailable")) << url;
  }
  // Not even a challenge went out, so the URL is checked before the access flow starts and no
  // bearer is fetched for a refused address.
  EXPECT_EQ(beta_.requests(), 0u);

  // One entry for each accepted form. The bootstrap and launcher files end in .zip and the
  // installer in .exe; the objects have no extension but need the folder made of the digest's
  // first two digits.
  const std::vector<std::string> allowed = {
      "/v1/beta/manifest",
      std::string(kObjects) + sha.substr(0, 2) + "/" + sha,
      "/v1/beta/files/game/bootstrap/sha256/" + sha + ".zip",
      "/v1/beta/launcher/manifest",
      "/v1/beta/launcher/files/sha256/" + sha + ".zip",
      "/v1/beta/launcher/installers/sha256/" + sha + ".exe",
  };
  // Calls the check alone, so nothing has to be served at these paths.
  for (const auto& path : allowed) EXPECT_TRUE(check_beta_request_url(*client, beta_.url(path))) << path;

  // On success the result is the full URL of the launcher file with that digest, not merely a yes.
  // An upper-case digest or one of 63 digits gives no URL.
  EXPECT_EQ(check_sha256_hex(*client, sha), beta_.url("/v1/beta/launcher/files/sha256/" + sha + ".zip"));
  EXPECT_FALSE(check_sha256_hex(*client, upper));
  EXPECT_FALSE(check_sha256_hex(*client, sha.substr(1)));
}

TEST_F(BetaTest, ChallengeAndGrantRecordsAreReadStrictly) {
  // Wraps any record in a 200 answer; the table uses it for grants as well as challenges.
  const auto challenge = [](json body) { return FakeResponse::text(200, body.dump()); };
  // Both records sit at their lower limits: a ticket of one byte, 1 ms for the challenge and 1000
  // ms for the grant. The cases below change one member at a time, so a refusal points to that
  // member.
  const json good_challenge = {{"ticket", "t"}, {"serverId", std::string(kServerId)}, {"expiresInMs", 1}};
  const json good_grant = {{"bearer", bearer(7)}, {"uuid", std::string(kUuid)}, {"expiresInMs", 1000}};
  // Takes the record by value, so the good record stays intact for the next case. The key is
  // replaced if present and added if not.
  const auto with = [](json record, const std::string& key, json value) {
    record[key] = std::move(value);
    return record;
  };
  // An answer left empty keeps the service's own good one for that step, so a case sets only the
  // step it is about.
  struct Case {
    std::string name;
    std::optional<FakeResponse> challenge;
    std::optional<FakeResponse> join;
    std::optional<FakeResponse> grant;
    bool works;
  };
  // The same uuid as kUuid in another spelling; the grant must be accepted, so the comparison
  // ignores dashes and case.
  std::string upper_dashed = "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D";
  // Lengths are tried just past their limits: 39 and 41 digits around a serverId of 40, 513 bytes
  // of ticket, 63 digits of bearer, 999 ms of grant. The repeated key is written as text because a
  // json object cannot hold one key twice. The padding alone is 16384 bytes, so the whole record
  // is certainly larger. The bytes c2 85 are U+0085 in UTF-8, a control character outside ASCII.
  // 5000.5 and -5000 show that a number must be whole and positive.
  const std::vector<Case> cases = {
      {"the smallest sound records", challenge(good_challenge), std::nullopt, challenge(good_grant), true},
      {"uuid with dashes in upper case", std::nullopt, std::nullopt, challenge(with(good_grant, "uuid", upper_dashed)),
       true},
      {"extra keys are ignored", challenge(with(good_challenge, "note", 1)), std::nullopt,
       challenge(with(good_grant, "note", "x")), true},
      {"join answered 200", std::nullopt, FakeResponse::text(200, "ignored"), std::nullopt, true},
      {"serverId of 39 digits", challenge(with(good_challenge, "serverId", std::string(kServerId).substr(1))),
       std::nullopt, std::nullopt, false},
      {"serverId of 41 digits", challenge(with(good_challenge, "serverId", std::string(kServerId) + "0")), std::nullopt,
       std::nullopt, false},
      {"ticket with a tab", challenge(with(good_challenge, "ticket", "a\tb")), std::nullopt, std::nullopt, false},
      {"ticket with U+0085", challenge(with(good_challenge, "ticket", "a\xc2\x85")), std::nullopt, std::nullopt, false},
      {"empty ticket", challenge(with(good_challenge, "ticket", "")), std::nullopt, std::nullopt, false},
      {"ticket of 513 bytes", challenge(with(good_challenge, "ticket", std::string(513, 't'))), std::nullopt,
       std::nullopt, false},
      {"challenge expiresInMs 0", challenge(with(good_challenge, "expiresInMs", 0)), std::nullopt, std::nullopt, false},
      {"challenge without ticket", challenge(json{{"serverId", std::string(kServerId)}, {"expiresInMs", 5}}),
       std::nullopt, std::nullopt, false},
      {"a repeated key",
       FakeResponse::text(
           200, R"({"ticket":"a","ticket":"b","serverId":")" + std::string(kServerId) + R"(","expiresInMs":5})"),
       std::nullopt, std::nullopt, false},
      {"challenge over 16384 bytes", challenge(with(good_challenge, "padding", std::string(16384, ' '))), std::nullopt,
       std::nullopt, false},
      {"challenge answered 500", FakeResponse::text(500, ""), std::nullopt, std::nullopt, false},
      {"join answered 500", std::nullopt, FakeResponse::text(500, ""), std::nullopt, false},
      {"grant expiresInMs 999", std::nullopt, std::nullopt, challenge(with(good_grant, "expiresInMs", 999)), false},
      {"grant expiresInMs as a fraction", std::nullopt, std::nullopt,
       challenge(with(good_grant, "expiresInMs", 5000.5)), false},
      {"grant expiresInMs negative", std::nullopt, std::nullopt, challenge(with(good_grant, "expiresInMs", -5000)),
       false},
      {"grant for another uuid", std::nullopt, std::nullopt,
       challenge(with(good_grant, "uuid", "ffffffffffffffffffffffffffffffff")), false},
      {"bearer of 63 digits", std::nullopt, std::nullopt, challenge(with(good_grant, "bearer", bearer(1).substr(1))),
       false},
      {"bearer not hex", std::nullopt, std::nullopt, challenge(with(good_grant, "bearer", std::string(64, 'g'))),
       false},
      {"grant not JSON", std::nullopt, std::nullopt, FakeResponse::text(200, "{"), false},
  };
  for (const auto& c : cases) {
    FakeBetaService beta;
    if (c.challenge) beta.set_challenge(*c.challenge);
    if (c.join) beta.set_join(*c.join);
    if (c.grant) beta.set_grant(*c.grant);
    const auto client = beta.client();
    // Runs the access flow alone, with no rejected bearer to replace, so the outcome depends only
    // on the three records.
    const auto granted = ensure_beta_grant(*client, std::nullopt);
    if (c.works) {
      EXPECT_TRUE(granted) << c.name << ": " << game_error_text(granted.error());
    } else {
      ASSERT_FALSE(granted) << c.name;
      EXPECT_EQ(granted.error(), GameError::text(GameErrorKind::BetaUnavailable, "Beta service unavailable")) << c.name;
      // A malformed record or a 500 is a fault of the service, not a refusal of the player, so the
      // client must stay usable for a later attempt.
      EXPECT_FALSE(client->denied.load()) << c.name;
    }
  }
}

TEST_F(BetaTest, ABearerLastsAtMostThreeHundredSecondsLessHalfASecond) {
  // The service offers an hour, 3600000 ms, so the limit measured below is the client's own:
  // 300000 - 500 = 299500 ms.
  beta_.set_grant(FakeResponse::text(
      200, json{{"bearer", bearer(1)}, {"uuid", std::string(kUuid)}, {"expiresInMs", 3600000}}.dump()));
  const auto client = beta_.client();
  const auto start = std::chrono::steady_clock::now();
  auto now = start;
  // The client reads this variable by reference, so assigning to it moves the client's clock
  // without sleeping. The variable must live as long as the client is used.
  client->now = [&] { return now; };

  ASSERT_TRUE(ensure_beta_grant(*client, std::nullopt));
  // One millisecond before the limit the stored bearer is still used, so the flow count stays at
  // one.
  now = start + std::chrono::milliseconds(299499);
  ASSERT_TRUE(ensure_beta_grant(*client, std::nullopt));
  EXPECT_EQ(beta_.flows(), 1u);
  // At exactly 299500 ms the bearer has expired: the limit itself no longer counts as valid, and a
  // second flow runs.
  now = start + std::chrono::milliseconds(299500);
  ASSERT_TRUE(ensure_beta_grant(*client, std::nullopt));
  EXPECT_EQ(beta_.flows(), 2u);
  // A rejected bearer that is no longer the stored one is not renewed again.
  ASSERT_TRUE(ensure_beta_grant(*client, std::string("0123")));
  // The caller's bearer is compared with the stored one before renewing. The same rule lets eight
  // threads refused with one old bearer share a single renewal.
  EXPECT_EQ(beta_.flows(), 2u);
}

TEST_F(BetaTest, TheBetaManifestComesThroughTheClient) {
  const std::string body = R"({"version":"2.0-beta","channel":"beta-runtime","files":[]})";
  const std::string path = "/v1/beta/manifest";
  // An empty failure means that the manifest must be accepted.
  struct Case {
    FakeResponse answer;
    std::optional<GameError> failure;
  };
  // The order of the checks shows in the errors. The 500 carries a good body and still fails, so
  // the status comes first. The oversized body is only spaces, which is not JSON either, yet it is
  // reported as too large, so the size is checked before parsing. A missing channel is treated
  // like a wrong one.
  const std::vector<Case> cases = {
      {FakeResponse::text(200, body), std::nullopt},
      {FakeResponse::text(500, body), GameError::text(GameErrorKind::BetaUnavailable, "Beta manifest unavailable")},
      {FakeResponse::text(200, "[1,"), GameError::text(GameErrorKind::ManifestInvalid, "Invalid beta manifest")},
      {FakeResponse::text(200, R"({"channel":"stable-runtime"})"),
       GameError::text(GameErrorKind::ManifestInvalid, "Beta manifest channel mismatch")},
      {FakeResponse::text(200, R"({"files":[]})"),
       GameError::text(GameErrorKind::ManifestInvalid, "Beta manifest channel mismatch")},
      {FakeResponse::text(200, std::string(kMaxBetaManifestBytes + 1, ' ')),
       GameError::text(GameErrorKind::ManifestInvalid, "Beta manifest too large")},
  };
  // The stable host is never asked on the beta channel.
  test::LoopbackHttpServer unused;
  const GameEndpoints endpoints{unused.url("/stable.json")};
  for (const auto& c : cases) {
    FakeBetaService beta;
    beta.serve(path, c.answer);
    const auto client = beta.client();
    const auto result = fetch_game_manifest(client.get(), core::http_client(), endpoints);
    if (!c.failure) {
      ASSERT_TRUE(result) << game_error_text(result.error());
      EXPECT_EQ(result->manifest.version, "2.0-beta");
      // The digest is taken over the bytes as received, so it does not depend on how the manifest
      // would be written out again.
      EXPECT_EQ(result->manifestSha256, core::sha256_hex(body));
      // The source is the host alone, without scheme or port.
      EXPECT_EQ(result->source, "127.0.0.1");
      // The access flow precedes the manifest request, so the last request recorded is the
      // manifest's and carries the new bearer.
      EXPECT_EQ(beta.recorded().back().header("Authorization"), "Bearer " + bearer(1));
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.failure);
    }
  }
  EXPECT_EQ(unused.request_count(), 0u);
}

// The launch's file sync on the beta channel: the manifest and every file
// through the one client, and no fall-back to the installed release.
TEST_F(BetaTest, TheLaunchSyncTakesTheBetaReleaseThroughTheClient) {
  // Both variables are set before the core is loaded and last until the test ends, so the
  // machine's own settings do not reach it.
  test::ScopedEnv data("TESK_DATA_ROOT", (dir_ / "data").c_str());
  test::ScopedEnv stable_url("TESK_GAME_MANIFEST_URL", nullptr);
  auto core = launcher::load_core();
  test::RecordingApp app;
  LaunchReporter reporter(app, *core->launch);
  const fs::path root = dir_ / "game";

  Manifest manifest;
  manifest.version = "2.0-beta";
  manifest.channel = std::string(kBetaRuntimeChannel);
  // Ends with a slash, and the relative URLs below lose their leading one, so joining the two
  // gives exactly one slash between them.
  manifest.baseUrl = beta_.url("/");
  for (const char* path : {"minecraft/1.8.9.jar", "libraries/tesk/extra.jar", "assets/index.json"}) {
    // The path is part of the contents, so the three files have different digests and are stored
    // as three objects.
    const std::string bytes = std::string("beta bytes of ") + path;
    const std::string object = beta_.serve_object(bytes);
    // One absolute URL and two relative to the baseUrl.
    const std::string url = manifest.files.empty() ? beta_.url(object) : object.substr(1);
    manifest.files.push_back({path, url, core::sha256_hex(bytes), bytes.size(), std::nullopt, false});
  }
  // The service sends the same format that is kept on disk, so the installed manifest can be
  // compared with this one as a whole.
  beta_.serve("/v1/beta/manifest", FakeResponse::text(200, serialize_installed_manifest(manifest)));

  // Serves nothing and only counts: any request here would mean that the beta launch turned to the
  // stable channel.
  test::LoopbackHttpServer stable_host;
  LaunchServices services;
  services.endpoints.stable_manifest_url = stable_host.url("/manifest.json");
  services.downloads.wait = [](std::chrono::milliseconds) {};
  const core::CancelFlag cancel = core::make_cancel_flag();

  const auto client = beta_.client();
  const auto synced = sync_game_files(root, GameChannel::Beta, reporter, cancel, services, client);
  ASSERT_TRUE(synced) << game_error_text(synced.error());
  EXPECT_FALSE(synced->offline);
  EXPECT_EQ(read_installed_manifest(root), manifest);
  EXPECT_EQ(test::read_file(root / "libraries/tesk/extra.jar"), "beta bytes of libraries/tesk/extra.jar");
  // The manifest and all three files share one bearer, so the whole sync costs one flow.
  EXPECT_EQ(beta_.flows(), 1u);
  EXPECT_EQ(object_authorizations(), std::vector<std::string>(3, "Bearer " + bearer(1)));
  EXPECT_EQ(stable_host.request_count(), 0u);

  // The beta service out of reach: the launch fails, the installed release is not used.
  beta_.serve("/v1/beta/manifest", FakeResponse::text(503, ""));
  // The root now holds a complete installation from the first sync, so falling back to it would be
  // possible; the failure shows that the beta channel does not do so.
  const auto unreachable = sync_game_files(root, GameChannel::Beta, reporter, cancel, services, client);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error(), GameError::text(GameErrorKind::BetaUnavailable, "Beta manifest unavailable"));
  EXPECT_EQ(stable_host.request_count(), 0u);
}

// Three accounts, each spoiled in one way: the wrong kind, the token "0", which counts as no
// token, and an empty token.
TEST(BetaClientTest, TheClientNeedsAMicrosoftTokenAndASecureOrigin) {
  auto offline = microsoft_account();
  offline.kind = accounts::AccountKind::Offline;
  auto no_token = microsoft_account();
  no_token.accessToken = "0";
  auto empty_token = microsoft_account();
  empty_token.accessToken.clear();
  for (const auto& account : {offline, no_token, empty_token}) {
    // The account is judged when the client is made, so an unsuitable one fails here and not at
    // the first download.
    const auto client = beta_client(account);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), GameError::text(GameErrorKind::BetaDenied, "Beta access denied or expired"));
  }
  // The built-in endpoints make a client without any traffic.
  const auto built_in = beta_client(microsoft_account());
  ASSERT_TRUE(built_in);
  EXPECT_EQ((*built_in)->base.scheme, "https");
  EXPECT_FALSE((*built_in)->denied.load());

  const std::string join = "http://127.0.0.1:9/session/minecraft/join";
  // In order: plain http to a host that is not loopback, a path below the root, a user and
  // password, a query, a fragment, an empty host, and a scheme other than http or https. The join
  // URL stays the same, so the base decides the outcome.
  for (const char* base : {"http://example.com/", "https://example.com/beta/", "https://u:p@example.com/",
                           "https://example.com/?x=1", "https://example.com/#f", "https:///", "ftp://127.0.0.1/"}) {
    const auto client = beta_client(microsoft_account(), loopback_beta_endpoints(base, join));
    ASSERT_FALSE(client) << base;
    EXPECT_EQ(client.error(), GameError::text(GameErrorKind::BetaUnavailable, "Beta service unavailable")) << base;
  }
  // A missing final slash is accepted, and https is not tied to loopback hosts.
  EXPECT_TRUE(beta_client(microsoft_account(), loopback_beta_endpoints("https://example.com", join)));
}

TEST(BetaClientTest, TheChannelPicksTheClient) {
  const auto stable = beta_client_for_channel("stable", microsoft_account());
  ASSERT_TRUE(stable);
  // Success holding a null pointer: the stable channel is valid and simply has no beta client.
  // Callers must test for an error first and for null second.
  EXPECT_EQ(*stable, nullptr);
  EXPECT_EQ(beta_client_for_channel("stable", std::nullopt).value_or(nullptr), nullptr);

  const auto beta = beta_client_for_channel("beta", microsoft_account());
  ASSERT_TRUE(beta);
  EXPECT_NE(*beta, nullptr);

  // Having no account gives its own message asking for a sign-in, different from the one for an
  // account of the wrong kind.
  const auto nobody = beta_client_for_channel("beta", std::nullopt);
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error(), GameError::text(GameErrorKind::BetaDenied, "Sign in with an authorized Minecraft account"));
  auto offline = microsoft_account();
  offline.kind = accounts::AccountKind::Offline;
  EXPECT_EQ(beta_client_for_channel("beta", offline).error(),
            GameError::text(GameErrorKind::BetaDenied, "Beta access denied or expired"));
  // Channel names are matched exactly, including case, and an empty name is not taken as stable.
  for (const char* channel : {"Beta", "nightly", ""}) {
    const auto other = beta_client_for_channel(channel, microsoft_account());
    ASSERT_FALSE(other) << channel;
    EXPECT_EQ(other.error(), GameError::text(GameErrorKind::BetaUnavailable, "Unknown game channel"));
  }
  // A denial keeps its own update code; the network error is reported as the beta being
  // unavailable.
  EXPECT_EQ(beta_error_for_update(GameError::text(GameErrorKind::BetaDenied, "x")).code, "update.betaDenied");
  EXPECT_EQ(beta_error_for_update(GameError::text(GameErrorKind::Network, "x")).code, "update.betaUnavailable");
}

// Tests point the beta service and the join at their fakes; nothing in the
// environment moves them off this machine.
TEST(BetaClientTest, TheEnvironmentMovesTheHostsOnlyOntoThisMachine) {
  // A null base or join leaves that variable unset.
  struct Case {
    const char* base;
    const char* join;
    std::string expected_base;
    std::string expected_join;
    bool loopback_http;
  };
  const std::string built_in_base(kBetaServiceBase);
  const std::string built_in_join(kSessionJoinUrl);
  // The two variables are judged separately: in the last row the base moves while the join keeps
  // its built-in value. The host must be a loopback address as a whole, so "127.0.0.1.example" is
  // refused although it begins like one, and https does not make a foreign host acceptable. Plain
  // http is allowed only in the rows where a loopback address was taken.
  const Case cases[] = {
      {nullptr, nullptr, built_in_base, built_in_join, false},
      {"http://127.0.0.1:8/", "http://[::1]:9/join", "http://127.0.0.1:8/", "http://[::1]:9/join", true},
      {"https://beta.example/", "http://127.0.0.1.example/join", built_in_base, built_in_join, false},
      {"http://127.0.0.1:8/", "https://join.example/", "http://127.0.0.1:8/", built_in_join, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base ? c.base : "unset");
    const test::ScopedEnv base("TESK_BETA_URL", c.base);
    const test::ScopedEnv join("TESK_JOIN_URL", c.join);
    // Read while both scoped variables are alive; they end with each pass, before the next row
    // sets its own.
    const BetaEndpoints endpoints = beta_endpoints_from_env();
    EXPECT_EQ(endpoints.base(), c.expected_base);
    EXPECT_EQ(endpoints.join(), c.expected_join);
    EXPECT_EQ(endpoints.allows_loopback_http(), c.loopback_http);
  }
}

}  // namespace
}  // namespace tesk::game
