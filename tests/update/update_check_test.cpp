// The update check against a loopback update host and the beta service.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include "build_settings.h"
#include "support/polling.h"
#include "update/update_check.h"
#include "update/update_manifest.h"
#include "update/version_order.h"
#include "update_fixture.h"

namespace tesk::update {
namespace {

// Held as a std::string so the expected queries can be built with +. The tests write 2.0.8 as a
// newer release and 2.0.6 as one not newer, so a build version outside that span breaks their
// expectations.
const std::string kVersion(build_settings::kVersion);

using namespace std::chrono_literals;

// Manifests take their installer digest and size from these 17 bytes; no test here downloads them.
const std::string kInstaller = "#!/bin/sh\nexit 0\n";

// Starts from one accepted manifest and changes a single thing in most rows, so a refusal can be
// traced to that change. The rows with a duplicate key are raw text because a json object holds
// one value per key.
TEST(UpdateManifestTest, ReadsStrictlyAndRefusesEveryMalformedDocument) {
  const json good = stable_manifest("2.0.8", "https://files.example.net/installer", kInstaller);
  auto read = parse_update_manifest(good.dump());
  ASSERT_TRUE(read.has_value()) << read.error().detail.value_or("");
  EXPECT_EQ(read->latestVersion, "2.0.8");
  // The manifest has no currentVersion key, so this value comes from the build, not from the
  // document. The channel stays empty here; the check fills it in later.
  EXPECT_EQ(read->currentVersion, kVersion);
  EXPECT_EQ(read->channel, "");
  ASSERT_TRUE(read->installer.has_value());
  EXPECT_EQ(read->installer->size, kInstaller.size());

  // Works on a copy, so the rows don't affect each other. An existing key is overwritten and a new
  // one is added.
  const auto with = [&](const char* key, json value) {
    json changed = good;
    changed[key] = std::move(value);
    return changed.dump();
  };
  const auto without = [&](const char* key) {
    json changed = good;
    changed.erase(key);
    return changed.dump();
  };
  const std::string invalid(kInvalidManifestText);
  // A row with a detail must fail with exactly that text. The row above 64 bits uses
  // 18446744073709551616, which is 2^64 and so one more than the largest unsigned 64-bit value.
  const struct {
    std::string name;
    std::string text;
    std::optional<std::string> detail;  // nothing: accepted
  } cases[] = {
      {"unknown keys and ignored launcher keys", with("currentVersion", "9.9.9").insert(0, ""), std::nullopt},
      {"platform null", with("platform", nullptr), std::nullopt},
      {"platform missing", without("platform"), std::nullopt},
      {"upper-case digest", with("sha256", std::string(64, 'F')), std::nullopt},
      {"missing changelog and required",
       json{{"latestVersion", "2.0.8"},
            {"downloadUrl", "https://x.net/p"},
            {"sha256", std::string(64, '0')},
            {"size", 1}}
           .dump(),
       std::nullopt},
      {"duplicate key",
       R"({"latestVersion":"2.0.8","size":5,"size":5,"downloadUrl":"https://x.net/p","sha256":")" +
           std::string(64, '0') + R"("})",
       invalid},
      {"duplicate key inside the installer",
       R"({"latestVersion":"2.0.8","size":5,"downloadUrl":"https://x.net/p","installer":{"url":"a","url":"b"},"sha256":")" +
           std::string(64, '0') + R"("})",
       invalid},
      {"trailing text", good.dump() + " x", invalid},
      {"a second object", good.dump() + "{}", invalid},
      {"top level array", "[" + good.dump() + "]", invalid},
      {"empty", "", invalid},
      {"platform mismatch", with("platform", "windows-x64"), std::string(kPlatformMismatchText)},
      {"digest too short", with("sha256", std::string(63, 'a')), invalid},
      {"digest not hex", with("sha256", std::string(63, 'a') + "g"), invalid},
      {"two-part version", with("latestVersion", "2.0"), invalid},
      {"four-part version", with("latestVersion", "2.0.8.1"), invalid},
      {"version with letters", with("latestVersion", "2.0.8b"), invalid},
      {"size zero", with("size", 0), invalid},
      {"size negative", with("size", -1), invalid},
      {"size fractional", with("size", 1.5), invalid},
      {"size above 64 bits", R"({"latestVersion":"2.0.8","size":18446744073709551616})", invalid},
      {"required not a boolean", with("required", "yes"), invalid},
      {"null text", with("downloadUrl", nullptr), invalid},
      {"null changelog", with("changelog", nullptr), invalid},
      {"changelog element not text", with("changelog", json::array({"a", 1})), invalid},
      {"download URL refused", with("downloadUrl", "http://files.example.net/p"), invalid},
      {"installer not an object", with("installer", "https://x.net/i"), invalid},
  };
  for (const auto& c : cases) {
    const auto result = parse_update_manifest(c.text);
    if (!c.detail) {
      EXPECT_TRUE(result.has_value()) << c.name << ": " << (result ? "" : result.error().detail.value_or(""));
      continue;
    }
    // Must be an ASSERT, because the next line reads error(), which a successful result doesn't
    // have. It ends the test at the first wrongly accepted row.
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), core::error_text(kCheckFailed, *c.detail)) << c.name;
  }
}

TEST(UpdateVersionTest, ComparesDigitRunsAndLetsStableReplaceAnEqualBeta) {
  const struct {
    const char* a;
    const char* b;
    bool greater;
  } cases[] = {
      {"2.0.10", "2.0.9", true},
      {"2.0.9", "2.0.10", false},
      {"2.0", "2.0.0", false},
      {"2.0.0", "2.0", false},
      {"2.0.10-beta3", "2.0.10.2", true},
      {"2.0.10-beta3", "2.0.10.3", false},
      {"2.0.8", "2.0.7", true},
      {"99999999999999999999.1", "1", false},  // the huge run is left out
  };
  for (const auto& c : cases) EXPECT_EQ(version_greater(c.a, c.b), c.greater) << c.a << " > " << c.b;
  // The offered version and channel come first, the running ones second. At equal numbers only
  // stable over beta counts as newer; a lower stable version does not replace a higher beta, and a
  // higher beta does replace a lower stable.
  EXPECT_TRUE(is_newer_release("2.0.7", "stable", "2.0.7", "beta"));
  EXPECT_FALSE(is_newer_release("2.0.7", "beta", "2.0.7", "stable"));
  EXPECT_FALSE(is_newer_release("2.0.6", "stable", "2.0.7", "beta"));
  EXPECT_TRUE(is_newer_release("2.0.9", "beta", "2.0.8", "stable"));
}

// GoogleTest builds a new object for each test, so the loopback servers and recorded pauses start
// fresh.
class UpdateCheckTest : public UpdateFixture {};

TEST_F(UpdateCheckTest, RetriesBusyAnswersWithGrowingPausesAndOffersTheNewerRelease) {
  int answers = 0;
  const json manifest = stable_manifest("2.0.8", host_.url("/installer"), kInstaller);
  host_.route("GET", "/latest.json", [&](const FakeRequest&) {
    // The counter rises before the comparison, so requests 1 and 2 get 503 and request 3 gets the
    // manifest.
    return ++answers < 3 ? FakeResponse::text(503, "busy") : FakeResponse::text(200, manifest.dump());
  });
  // This URL already has a query, so the check has to append its own parameters with & and keep
  // track=next in front. The case without a query, joined with ?, is covered by the refused URL in
  // the next test.
  set_update_url(host_.url("/latest.json?track=next"));

  const auto reply = value_of(call("check_update"));
  // Two pauses for three requests: the check waits between attempts, not after the last one. The
  // fixture records the waits, so the test doesn't spend that time.
  EXPECT_EQ(pauses(), (std::vector<std::chrono::milliseconds>{600ms, 1200ms}));
  ASSERT_EQ(host_.requests().size(), 3U);
  const auto request = host_.requests().back();
  EXPECT_EQ(request.query, "track=next&current=" + kVersion + "&platform=linux-x64");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("Cache-Control"), "no-cache");

  // Every key in the page's order; what the page must not see is left out.
  std::vector<std::string> keys;
  // The expected list isn't alphabetical, so this relies on the reply keeping its insertion order;
  // a plain json object would sort its keys.
  for (const auto& [key, value] : reply.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"latestVersion", "platform", "required", "downloadUrl", "sha256", "size",
                                            "changelog", "installer", "currentVersion", "channel", "currentChannel",
                                            "installerSize"}));
  EXPECT_EQ(reply["channel"], "stable");
  EXPECT_EQ(reply["currentChannel"], "stable");
  EXPECT_EQ(reply["installerSize"], kInstaller.size());
  // The offer shown to the page is also kept in the update state.
  ASSERT_TRUE(pending().has_value());
  EXPECT_EQ(pending()->latestVersion, "2.0.8");
}

// Busy answers (503 and 429) are tried three times, while 404 fails after one request. No content,
// a blank body and a release that isn't newer are answered with null instead of an error.
TEST_F(UpdateCheckTest, AnswersTheStableHostsFailuresAndNothingWhenThereIsNoNewerRelease) {
  const struct {
    std::string name;
    FakeResponse answer;
    std::size_t requests;
    std::optional<std::string> detail;  // nothing: answers null
  } cases[] = {
      {"503 three times", FakeResponse::text(503, ""), 3, "HTTP 503"},
      {"429 three times", FakeResponse::text(429, ""), 3, "HTTP 429"},
      {"404 at once", FakeResponse::text(404, ""), 1, "HTTP 404"},
      {"204", FakeResponse::text(204, ""), 1, std::nullopt},
      {"blank body", FakeResponse::text(200, " \n\t "), 1, std::nullopt},
      {"the running version", FakeResponse::text(200, stable_manifest(kVersion, host_.url("/i"), kInstaller).dump()), 1,
       std::nullopt},
      {"an older version", FakeResponse::text(200, stable_manifest("2.0.6", host_.url("/i"), kInstaller).dump()), 1,
       std::nullopt},
      {"not JSON", FakeResponse::text(200, "<html>"), 1, std::string(kInvalidManifestText)},
      {"no installer",
       FakeResponse::text(200,
                          [&] {
                            // The parser accepts a manifest without an installer, so this refusal
                            // comes from the check itself and carries a different detail from a
                            // malformed document.
                            json m = stable_manifest("2.0.8", host_.url("/i"), kInstaller);
                            m.erase("installer");
                            return m.dump();
                          }()),
       1, std::string(kNoVerifiedInstallerText)},
      {"installer on plain http elsewhere",
       FakeResponse::text(200, stable_manifest("2.0.8", "http://files.example.net/i", kInstaller).dump()), 1,
       std::string(kNoVerifiedInstallerText)},
  };
  for (const auto& c : cases) {
    // The host's request log grows across rows, so each row counts only the requests made since
    // this point.
    const auto before = host_.requests().size();
    serve_stable(c.answer);
    const auto reply = call("check_update");
    EXPECT_EQ(host_.requests().size() - before, c.requests) << c.name;
    if (c.detail) {
      EXPECT_EQ(error_of(reply), (json{{"code", "update.checkFailed"}, {"detail", *c.detail}})) << c.name;
    } else {
      EXPECT_TRUE(value_of(reply).is_null()) << c.name;
    }
    EXPECT_FALSE(pending().has_value()) << c.name;
  }

  // A plain http address on another host is refused, unlike the loopback URL used elsewhere. The
  // detail shows the parameters already appended, so the URL is judged in its final form.
  set_update_url("http://files.example.net/latest.json");
  EXPECT_EQ(error_of(call("check_update"))["detail"],
            "URL is not allowed: http://files.example.net/latest.json?current=" + kVersion + "&platform=linux-x64");
}

// The account starts signed out with a refresh token, so the check has to renew the session before
// it can ask the beta service.
TEST_F(UpdateCheckTest, TheBetaChannelPrefersANewerBetaButStableWinsAtEqualVersion) {
  sign_in_microsoft();
  use_beta_channel();
  serve_stable(FakeResponse::text(200, stable_manifest("2.0.8", host_.url("/installer"), kInstaller).dump()));

  beta_.serve("/v1/beta/launcher/manifest", FakeResponse::text(200, beta_manifest("2.0.9", kInstaller).dump()));
  auto reply = value_of(call("check_update"));
  EXPECT_EQ(reply["latestVersion"], "2.0.9");
  EXPECT_EQ(reply["channel"], "beta");
  EXPECT_EQ(reply["installerSize"], kInstaller.size());
  // The installer object and account id are withheld from the page, yet the account id stays in
  // the stored offer. The size, nested under installerObject in the beta manifest, reaches the
  // page as installerSize.
  EXPECT_FALSE(reply.contains("installerObject"));
  EXPECT_FALSE(reply.contains("accountUuid"));
  ASSERT_TRUE(pending().has_value());
  EXPECT_EQ(pending()->accountUuid, uuid());
  // The check must not leave the sign-in flag set once it has answered; the end of this test
  // repeats that after failures.
  EXPECT_FALSE(core_->busy.lock()->signingIn);

  beta_.serve("/v1/beta/launcher/manifest", FakeResponse::text(200, beta_manifest("2.0.8", kInstaller).dump()));
  reply = value_of(call("check_update"));
  EXPECT_EQ(reply["latestVersion"], "2.0.8");
  EXPECT_EQ(reply["channel"], "stable");

  // A failing stable host does not hide a newer beta; a failing beta step is
  // answered before the stable failure.
  serve_stable(FakeResponse::text(404, ""));
  beta_.serve("/v1/beta/launcher/manifest", FakeResponse::text(200, beta_manifest("2.0.9", kInstaller).dump()));
  EXPECT_EQ(value_of(call("check_update"))["channel"], "beta");
  json wrong = beta_manifest("2.0.9", kInstaller);
  // The package URL has to carry the manifest's own digest. Here it has 64 times B while sha256
  // has 64 times b, so a difference in case alone is enough to refuse it.
  wrong["downloadUrl"] = beta_.url("/v1/beta/launcher/files/sha256/" + std::string(64, 'B') + ".zip");
  beta_.serve("/v1/beta/launcher/manifest", FakeResponse::text(200, wrong.dump()));
  EXPECT_EQ(error_of(call("check_update")), (json{{"code", "update.betaUnavailable"}, {"detail", nullptr}}));
  // A blank body means no release on the stable host, but 70000 blanks from the beta service are
  // answered as an error.
  beta_.serve("/v1/beta/launcher/manifest", FakeResponse::text(200, std::string(70000, ' ')));
  EXPECT_EQ(error_of(call("check_update"))["code"], "update.betaUnavailable");
  // Earlier checks in this test stored an offer, so this also shows that a failed check drops the
  // old one.
  EXPECT_FALSE(pending().has_value());
  EXPECT_FALSE(core_->busy.lock()->signingIn);
}

TEST_F(UpdateCheckTest, AnOfflineAccountOnTheBetaChannelIsDeniedAndLeavesNoSignIn) {
  {
    // The block releases the account lock before the command runs. The local variable doesn't hide
    // the accounts namespace, because a name before :: is looked up only among namespaces and
    // types.
    auto accounts = core_->accounts->lock();
    ASSERT_TRUE(accounts::add_offline_entry(*accounts, "Alex"));
  }
  use_beta_channel();
  // With no stable release on offer, the reply depends on the beta step alone.
  serve_stable(FakeResponse::text(204, ""));
  EXPECT_EQ(error_of(call("check_update")), (json{{"code", "update.betaDenied"}, {"detail", nullptr}}));
  EXPECT_FALSE(core_->busy.lock()->signingIn);
  // The temporary lock ends with the statement, so the command can take it. While a game is
  // launching, the check is turned away with the login code before it reaches the denial.
  core_->busy.lock()->launching = true;
  EXPECT_EQ(error_of(call("check_update"))["code"], "login.gamePreparing");
  core_->busy.lock()->launching = false;
}

// The check must notice that the channel it started on is no longer selected when the manifest
// finally arrives.
TEST_F(UpdateCheckTest, AChannelSwitchDuringAStalledCheckAnswersNullAndStoresNothing) {
  FakeResponse stalled = FakeResponse::text(200, stable_manifest("2.0.8", host_.url("/i"), kInstaller).dump());
  stalled.headers_first = false;
  stalled.stall_after = 0;
  // The answer is held back for 1500 ms, and the channel switch has to finish within that time.
  stalled.stall_for = 1500ms;
  serve_stable(stalled);

  std::mutex mutex;
  std::condition_variable answered;
  std::optional<core::Reply> reply;
  // Dispatching with a callback, rather than through call(), lets the test go on while the check
  // waits for the host.
  dispatcher_->dispatch(core::Call{"check_update"}, [&](core::Reply r) {
    const std::scoped_lock lock(mutex);
    reply = std::move(r);
    // Notifying under the lock keeps the waiting test from returning, and destroying the condition
    // variable, before notify_all is done.
    answered.notify_all();
  });
  // The switch must come after the check has sent its request; an earlier switch could let the
  // check start on the beta channel.
  ASSERT_TRUE(test::wait_until([&] { return host_.request_count("/latest.json") == 1; }, 10s));
  EXPECT_EQ(value_of(call("set_launcher_channel", {{"channel", "beta"}})), "beta");
  std::unique_lock lock(mutex);
  // The predicate also covers a reply that arrived before this wait began.
  answered.wait(lock, [&] { return reply.has_value(); });
  // Version 2.0.8 would have been offered without the switch, so null shows that the late manifest
  // was discarded.
  EXPECT_TRUE(value_of(*reply).is_null());
  EXPECT_FALSE(pending().has_value());
}

}  // namespace
}  // namespace tesk::update
