/*
 * Tests the reading, checking and fetching of a game manifest. The reader tests feed JSON text to
 * parse_manifest, and then to the quick and the strict reader side by side, comparing whole
 * structs or parts of the error text. The validation tests start from a small manifest that
 * passes, let each case edit it, and compare the outcome of validate_manifest. The fetch tests run
 * the real HTTP client against loopback servers, where the TESK_GAME_MANIFEST_URL variable or the
 * endpoints decide which address is asked. Most cases sit in tables, so a new rule usually needs
 * just one more row.
 */
#include "game/files/manifest.h"
#include "build_settings.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/digest.h"
#include "fakes/loopback_http_server.h"
#include "game/files/manifest_events.h"
#include "support/temp_dir.h"

namespace tesk::game {
namespace {

// Held as a std::string so that the expected queries below can be built with plain +.
const std::string kVersion(build_settings::kVersion);

using test::FakeRequest;
using test::FakeResponse;
using test::LoopbackHttpServer;
using test::ScopedEnv;

// 64 hexadecimal digits, the form that passes the digest check; no download is compared with it
// here.
const std::string kSha(64, 'a');

// ---------------------------------------------------------------- reader

TEST(ManifestReaderTest, ReadsObjectsArraysDefaultsAndSkipsUnknownKeys) {
  // The size is 2^64 - 1, the largest a 64-bit unsigned field holds. A reader that took it through
  // a signed integer or a double could not give back this exact value.
  ManifestFile file{"minecraft/a.jar", "a.jar", kSha, 18446744073709551615ull, "natives", true};
  Manifest full{"1.2", "linux-x64", "stable-runtime", "https://h/", Bootstrap{"p.zip", kSha, 7}, true, {file}};
  Manifest version_only;
  version_only.version = "1.2";
  // Only the path of its one file is set. Three cases below must come out equal to it: a file
  // array cut short after the path, explicit nulls, and unknown keys around the known ones.
  Manifest one_path;
  one_path.files.push_back({"p", "", "", 0, std::nullopt, false});
  struct Case {
    const char* name;
    std::string json;
    Manifest expected;
  };
  // The object and the array form of the full record share one expected value, so an array is read
  // by position: version, platform, channel, baseUrl, bootstrap, the managed flag, files. Adding
  // or moving a field changes what these positions mean.
  const Case cases[] = {
      {"empty object", "{}", {}},
      {"empty array", " \n\t[] \r\n", {}},
      {"every key",
       R"({"version":"1.2","platform":"linux-x64","channel":"stable-runtime","baseUrl":"https://h/",
           "bootstrap":{"url":"p.zip","sha256":")" +
           kSha + R"(","size":7},"managedExternalDependencies":true,
           "files":[{"path":"minecraft/a.jar","url":"a.jar","sha256":")" +
           kSha + R"(",
                     "size":18446744073709551615,"extractTo":"natives","executable":true}]})",
       full},
      {"records as arrays in field order",
       R"(["1.2","linux-x64","stable-runtime","https://h/",["p.zip",")" + kSha + R"(",7],true,
           [["minecraft/a.jar","a.jar",")" +
           kSha + R"(",18446744073709551615,"natives",true]]])",
       full},
      {"missing trailing values take defaults", R"(["1.2"])", version_only},
      {"short file array", R"({"files":[["p"]]})", one_path},
      {"nulls are none", R"({"version":null,"bootstrap":null,"files":[{"path":"p","extractTo":null}]})", one_path},
      {"unknown keys of any value, repeats inside them too",
       R"({"extra":[1,{"a":1,"a":2}],"more":{"z":null},"files":[{"path":"p","x":{"q":[]},"size":0}]})", one_path},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_manifest(c.json);
    // The assertion leaves the test on the first failure, so the dereference below happens only on
    // a parsed value.
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.name;
  }
}

// Each refusal must also say where it happened: object keys are joined with dots and array
// elements carry their index, as in manifest.files[1] for a fault in the second file.
TEST(ManifestReaderTest, RefusesRepeatsWrongTypesBadSizesAndTrailingText) {
  struct Case {
    std::string json;
    // Searched for anywhere in the message, so a row can give the whole text or just the part that
    // matters.
    const char* error_part;  // what the description must say
  };
  // The size rows probe the edges of the number rules. 18446744073709551616 is one more than the
  // field can hold, and -9223372036854775809 is one below the smallest signed 64-bit value yet
  // must still be called negative. 1.0 and 1e3 are whole in value but count as fractional because
  // of how they are written, while 1e30 is reported as too large.
  const Case cases[] = {
      {R"({"version":"a","version":"b"})", "manifest: duplicate field `version`"},
      {R"({"x":1,"x":2})", "duplicate field `x`"},
      {R"({"files":[{"path":"a"},{"path":"a","url":"u","path":"b"}]})", "manifest.files[1]: duplicate field `path`"},
      {R"({"bootstrap":{"size":1,"size":1}})", "manifest.bootstrap: duplicate field `size`"},
      {R"({"version":1})", "manifest.version: expected a string or null, found a number"},
      {R"({"platform":true})", "manifest.platform: expected a string or null"},
      {R"({"managedExternalDependencies":"true"})", "expected a boolean, found a string"},
      {R"({"managedExternalDependencies":null})", "expected a boolean, found null"},
      {R"({"files":{}})", "manifest.files: expected an array, found an object"},
      {R"({"files":null})", "manifest.files: expected an array, found null"},
      {R"({"files":[1]})", "manifest.files[0]: expected an object or an array, found a number"},
      {R"({"files":[{"path":null}]})", "manifest.files[0].path: expected a string, found null"},
      {R"({"files":[{"executable":1}]})", "manifest.files[0].executable: expected a boolean"},
      {R"({"bootstrap":"x"})", "manifest.bootstrap: expected an object or an array, found a string"},
      {R"({"files":[{"size":"5"}]})", "manifest.files[0].size: expected a whole number"},
      {R"({"files":[{"size":-1}]})", "found a negative number"},
      {R"({"files":[{"size":1.5}]})", "found a fractional number"},
      {R"({"files":[{"size":1.0}]})", "found a fractional number"},
      {R"({"files":[{"size":1e3}]})", "found a fractional number"},
      {R"({"files":[{"size":18446744073709551616}]})", "found a number over 18446744073709551615"},
      {R"({"files":[{"size":1e30}]})", "found a number over 18446744073709551615"},
      {R"({"files":[{"size":-9223372036854775809}]})", "found a negative number"},
      {R"({"bootstrap":{"size":-0.5}})", "manifest.bootstrap.size"},
      {R"(["1",null,null,null,null,false,[],"eighth"])", "manifest: expected at most 7 values, found 8"},
      {R"({"files":[["p","u","s",1,null,false,7]]})", "manifest.files[0]: expected at most 6 values"},
      {R"("manifest")", "manifest: expected an object or an array, found a string"},
      {"{} x", "parse error"},
      {"{}{}", "parse error"},
      {"", "parse error"},
      {R"({"files":)", "parse error"},
      // Deep enough to exhaust the stack of anything that walks it recursively.
      {R"({"extra":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}", "JSON nested deeper than 512"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_manifest(c.json);
    // The nested case is over 200,000 characters long, so failure messages show only the start of
    // the text.
    const std::string shown = c.json.substr(0, 120);
    ASSERT_FALSE(parsed) << shown;
    EXPECT_NE(parsed.error().find(c.error_part), std::string::npos) << shown << " -> " << parsed.error();
  }
}

// The quick reader reads sound manifests alone and must agree with the strict
// one: the same manifest, or a refusal from both.
TEST(ManifestReaderTest, QuickReaderAgreesWithTheStrictOne) {
  const std::string file = R"({"path":"minecraft/a.jar","url":"a.jar","sha256":")" + kSha + R"(","size":7})";
  // 511 arrays inside each other. As the value of a key in the outer object they make 1 + 511 =
  // 512 levels, the deepest accepted; the first refused text below adds one more array and reaches
  // 513.
  const std::string deep = std::string(511, '[') + std::string(511, ']');
  const std::string read_alike[] = {
      "{}",
      "[]",
      R"({"files":[)" + file + "," + file + "]}",
      R"(["1.2",null,"beta-runtime","https://h/",["p.zip","s",7],true,[["p","u","s",0,"natives",true]]])",
      R"({"bootstrap":null,"version":null,"files":[["p"],{"path":"q","extractTo":null}]})",
      R"({"x":[1,{"a":1,"a":2}],"y":{"z":{"b":[true,false,null,1.5e300,-7]}},"files":[{"path":"p","w":[]}]})",
      R"({"files":[{"p\u0061th":"minecraft\/\u00e9\ud83d\ude00","size":-0}]})",
      "\xEF\xBB\xBF {\"version\":\"1\"}\r\n\t ",
      R"({"files":[{"size":18446744073709551615},{"size":0}]})",
      R"({"extra":)" + deep + "}",
  };
  // Both results are asserted before the comparison, since equality alone would not show that
  // either reader had accepted the text.
  for (const auto& text : read_alike) {
    const auto quick = read_manifest_events(text);
    const auto strict = read_manifest_strictly(text);
    ASSERT_TRUE(quick.has_value()) << text.substr(0, 100);
    ASSERT_TRUE(strict.has_value()) << text.substr(0, 100) << " -> " << strict.error();
    EXPECT_EQ(*quick, *strict) << text.substr(0, 100);
  }
  // Here only the refusal has to match, as the quick reader gives no error text to compare. The
  // text with a NUL inside a string is built with its length, 17, because a plain literal would
  // end at that byte. The two long strings put a control character after 40 ordinary ones, so a
  // check of just the first bytes would miss it.
  const std::string refused[] = {
      R"({"extra":[)" + deep + "]}",
      R"({"version":"a","version":"b"})",
      R"({"x":1,"x":2})",
      R"({"files":[{"path":"a","q":1,"q":[]}]})",
      R"({"bootstrap":{"size":1,"size":1}})",
      R"({"files":[{"size":-1}]})",
      R"({"files":[{"size":1.0}]})",
      R"({"files":[{"size":18446744073709551616}]})",
      R"({"files":[{"size":-9223372036854775809}]})",
      R"({"files":[{"size":"5"}]})",
      R"({"files":null})",
      R"({"files":{}})",
      R"({"files":[1]})",
      R"({"files":[null]})",
      R"({"bootstrap":"x"})",
      R"({"bootstrap":[1]})",
      R"({"managedExternalDependencies":null})",
      R"({"files":[{"executable":1}]})",
      R"({"files":[{"extractTo":false}]})",
      R"(["1",null,null,null,null,false,[],"eighth"])",
      R"({"files":[["p","u","s",1,null,false,7]]})",
      R"("manifest")",
      "7",
      "",
      "{} x",
      "{}{}",
      R"({"files":)",
      R"({"files":[],})",
      R"({"version":"\udc00"})",
      R"({"version":"\ud800"})",
      "{\"version\":\"\xC3\"}",
      std::string("{\"version\":\"a\0b\"}", 17),
      "{\"version\":\"a\tb\"}",
      "{\"version\":\"" + std::string(40, 'v') + "\x1a" + std::string(40, 'v') + "\"}",
      "{\"version\":\"" + std::string(40, 'v') + "\x1f" + std::string(40, 'v') + "\"}",
      "{\"a\":tru}",
  };
  for (const auto& text : refused) {
    EXPECT_FALSE(read_manifest_events(text).has_value()) << text.substr(0, 100);
    EXPECT_FALSE(read_manifest_strictly(text).has_value()) << text.substr(0, 100);
  }
  // The strict reader ends the text at a NUL byte; the quick one leaves such
  // a text to it, so parse_manifest reads it as it always has.
  const std::string cut = std::string(R"({"version":"1"})") + '\0' + "x";
  EXPECT_FALSE(read_manifest_events(cut).has_value());
  // The whole results are compared, so this holds whether the strict reader accepts the text or
  // refuses it, and covers the error text too.
  EXPECT_EQ(parse_manifest(cut), read_manifest_strictly(cut));
}

// ---------------------------------------------------------------- validation

const std::filesystem::path kRoot = "/games/tesk";

// Meets every file rule as long as the path does: an absolute https url, a full digest and no
// extract folder. A test that changes one field therefore sees the error of that field alone.
ManifestFile good_file(std::string path) { return {std::move(path), "https://files.example/x", kSha, 1, {}, false}; }

// Leaves platform and baseUrl at their defaults, which pass because the urls are absolute. The
// edits below rely on the order: files[0] is minecraft/client.jar and files[1] is libraries/a.jar.
Manifest good_manifest() {
  Manifest manifest;
  manifest.files = {good_file("minecraft/client.jar"), good_file("libraries/a.jar")};
  return manifest;
}

// Adds one file for each managed tool and turns on the flag that demands them. With skip_last the
// last tool is left out.
Manifest with_tools(bool skip_last) {
  Manifest manifest = good_manifest();
  manifest.managedExternalDependencies = true;
  // The 1 is added to i rather than taken from size(), which is unsigned and would wrap around for
  // an empty list. With three tools and skip_last, i + 1 < 3 lets i be 0 and 1, so the third is
  // missing.
  for (std::size_t i = 0; i + (skip_last ? 1 : 0) < kManagedTools.size(); ++i) {
    manifest.files.push_back(good_file("game/tesk/external/" + std::string(kManagedTools[i])));
  }
  return manifest;
}

// The table also fixes the order of the checks: rows with two faults at once expect the error of
// the one that must be found first.
TEST(ManifestValidationTest, EachCheckFailsWithItsTextAndTheFirstFailureWins) {
  using Edit = std::function<void(Manifest&)>;
  struct Case {
    const char* name;
    Edit edit;
    GameErrorKind kind;
    std::string detail;
  };
  const auto invalid = GameErrorKind::ManifestInvalid;
  const Case cases[] = {
      {"no files", [](Manifest& m) { m.files.clear(); }, invalid,
       "Game manifest is empty; refusing to launch an unverified runtime"},
      {"platform before anything else",
       [](Manifest& m) {
         // Two faults at once, no files and a foreign platform. The platform error must win, so
         // that check has to come before the one for an empty list.
         m.files.clear();
         m.platform = "windows-x64";
       },
       GameErrorKind::PlatformMismatch, "Game package platform mismatch: windows-x64"},
      {"sha256 of 63 digits", [](Manifest& m) { m.files[1].sha256.pop_back(); }, invalid,
       "Invalid download metadata: libraries/a.jar"},
      {"sha256 with a g", [](Manifest& m) { m.files[1].sha256[10] = 'g'; }, invalid,
       "Invalid download metadata: libraries/a.jar"},
      {"url of blanks", [](Manifest& m) { m.files[0].url = " \t\u00a0"; }, invalid,
       "Invalid download metadata: minecraft/client.jar"},
      {"relative url, blank base",
       [](Manifest& m) {
         // A base of blanks counts as no base at all, so the relative url has nothing to be joined
         // to.
         m.baseUrl = "  ";
         m.files[0].url = "client.jar";
       },
       invalid, "Relative file url requires manifest baseUrl: client.jar"},
      {"relative url, no base", [](Manifest& m) { m.files[0].url = "/client.jar"; }, invalid,
       "Relative file url requires manifest baseUrl: /client.jar"},
      {"resolved url outside the policy",
       [](Manifest& m) {
         m.baseUrl = "http://files.example//";
         m.files[0].url = "//c.jar";
       },
       invalid, "URL is not allowed: http://files.example/c.jar"},
      {"url with credentials", [](Manifest& m) { m.files[0].url = "https://u:p@files.example/c.jar"; }, invalid,
       "URL is not allowed: https://u:p@files.example/c.jar"},
      {"personal data", [](Manifest& m) { m.files[1].path = "saves/world/level.dat"; }, invalid,
       "Manifest cannot update personal game data: saves/world/level.dat"},
      {"escaping path", [](Manifest& m) { m.files[1].path = "minecraft/../../x"; }, invalid,
       "Manifest path escapes the game root: minecraft/../../x"},
      {"empty path", [](Manifest& m) { m.files[1].path = " "; }, invalid, "Manifest contains an empty path:  "},
      {"duplicate by case and separator", [](Manifest& m) { m.files.push_back(good_file("minecraft\\Client.JAR")); },
       invalid, "Duplicate manifest path: minecraft\\Client.JAR"},
      {"duplicate by Unicode case",
       [](Manifest& m) {
         // The second path differs by a "./" step and by the case of a letter outside ASCII. Both
         // must be folded away before paths are compared, while the error shows the path as it was
         // written.
         m.files.push_back(good_file("assets/\u00c4rger.ogg"));
         m.files.push_back(good_file("assets/./\u00e4rger.ogg"));
       },
       invalid, "Duplicate manifest path: assets/./\u00e4rger.ogg"},
      {"extract folder checked", [](Manifest& m) { m.files[0].extractTo = "saves"; }, invalid,
       "Manifest cannot update personal game data: saves"},
      {"missing managed tool", [](Manifest& m) { m = with_tools(true); }, invalid,
       "Managed external dependency missing from manifest: cef/jcef.dll"},
      {"package metadata",
       [](Manifest& m) {
         // The bootstrap package goes through the same metadata check as the files and is named
         // "bootstrap" in the error, as it has no path.
         m.bootstrap = Bootstrap{"https://files.example/p.zip", "abc", 1};
       },
       invalid, "Invalid download metadata: bootstrap"},
      {"package relative without base",
       [](Manifest& m) {
         m.bootstrap = Bootstrap{"p.zip", kSha, 1};
       },
       invalid, "Relative file url requires manifest baseUrl: p.zip"},
      {"package url refused",
       [](Manifest& m) {
         m.bootstrap = Bootstrap{"http://files.example/p.zip", kSha, 1};
       },
       invalid, "URL is not allowed: http://files.example/p.zip"},
      {"first file's failure before the second's",
       [](Manifest& m) {
         // The first file has a forbidden path and the second an empty digest. Getting the path
         // error shows that one file is checked in full before the next, not one rule over all
         // files.
         m.files[0].path = "options.txt";
         m.files[1].sha256 = "";
       },
       invalid, "Manifest cannot update personal game data: options.txt"},
  };
  for (const auto& c : cases) {
    // A fresh manifest for each case, so no edit carries over into the next.
    Manifest manifest = good_manifest();
    c.edit(manifest);
    const auto result = validate_manifest(kRoot, manifest);
    ASSERT_FALSE(result) << c.name;
    // Compares kind and text together, so any change of wording in the validator has to be made
    // here as well.
    EXPECT_EQ(result.error(), GameError::text(c.kind, c.detail)) << c.name << ": " << game_error_text(result.error());
  }
}

TEST(ManifestValidationTest, AcceptsWhatTheRulesAllow) {
  using Edit = std::function<void(Manifest&)>;
  struct Case {
    const char* name;
    Edit edit;
  };
  const Case cases[] = {
      {"as built", [](Manifest&) {}},
      {"this platform", [](Manifest& m) { m.platform = std::string(kManifestPlatform); }},
      {"upper-case sha256", [](Manifest& m) { m.files[0].sha256 = std::string(32, 'F') + std::string(32, '9'); }},
      {"relative urls below a base",
       [](Manifest& m) {
         // The base ends in a slash and the url starts with one, and both this and a url without
         // one are accepted. The package size of 0 is no obstacle either.
         m.baseUrl = "https://files.example/game/";
         m.files[0].url = "/client.jar";
         m.bootstrap = Bootstrap{"package.zip", kSha, 0};
       }},
      {"loopback http", [](Manifest& m) { m.files[0].url = "http://127.0.0.1:9/x"; }},
      {"blank extract folder", [](Manifest& m) { m.files[0].extractTo = "  "; }},
      {"extract folder", [](Manifest& m) { m.files[0].extractTo = "natives/lwjgl"; }},
      {"all managed tools", [](Manifest& m) { m = with_tools(false); }},
      {"tools matched without regard to case",
       [](Manifest& m) {
         // with_tools(true) lacks cef/jcef.dll, and the file added next supplies it in upper case
         // with a backslash. The search for tools must therefore ignore both case and the kind of
         // separator.
         m = with_tools(true);
         m.files.push_back(good_file("game/tesk/external/CEF\\JCEF.DLL"));
       }},
      {"tools not asked for",
       [](Manifest& m) {
         // The same incomplete list that fails in the test above passes once the flag is off.
         m = with_tools(true);
         m.managedExternalDependencies = false;
       }},
  };
  for (const auto& c : cases) {
    Manifest manifest = good_manifest();
    c.edit(manifest);
    const auto result = validate_manifest(kRoot, manifest);
    // The error is asked for only when there is one; on success an empty text takes its place.
    EXPECT_TRUE(result) << c.name << ": " << (result ? "" : game_error_text(result.error()));
  }
  // A manifest that reads as all defaults is refused as empty, not as unreadable.
  const auto empty = parse_manifest("[]");
  ASSERT_TRUE(empty);
  EXPECT_EQ(validate_manifest(kRoot, *empty).error().detail,
            "Game manifest is empty; refusing to launch an unverified runtime");
}

TEST(ManifestValidationTest, DownloadMetadataRules) {
  // Blanks around a url do not make it empty, and upper-case digits are as good as lower-case
  // ones.
  EXPECT_TRUE(check_download_metadata(" u ", std::string(64, 'A'), "n"));
  EXPECT_FALSE(check_download_metadata("u", std::string(65, 'a'), "n"));
  // 63 digits and a space make up the right length of 64, so this fails only if each character is
  // checked too.
  EXPECT_FALSE(check_download_metadata("u", std::string(63, 'a') + " ", "n"));
  EXPECT_EQ(check_download_metadata("", kSha, "bootstrap").error(),
            GameError::text(GameErrorKind::ManifestInvalid, "Invalid download metadata: bootstrap"));
}

// ---------------------------------------------------------------- fetch

class ManifestFetchTest : public ::testing::Test {
 protected:
  // Set up for every test of the fixture, so that a value in the surrounding environment cannot
  // take the place of the endpoints. Tests that want the override put their own ScopedEnv over it.
  ScopedEnv no_override_{"TESK_GAME_MANIFEST_URL", nullptr};
  LoopbackHttpServer server_;
  core::HttpClient client_;

  // Built on request because the address contains the port of this test's server.
  GameEndpoints endpoints(const std::string& path = "/game/stable-runtime/manifest.json") const {
    return GameEndpoints{server_.url(path)};
  }
};

TEST_F(ManifestFetchTest, AsksWithTheQueryAndAcceptHeaderAndHashesTheExactBody) {
  // The leading spaces and the final newline mean nothing to the parser but count for the digest,
  // which must be taken over the bytes as received and not over parsed or trimmed text.
  const std::string body = "  {\"version\":\"3.1\",\"channel\":\"beta-runtime\",\"files\":[]}\n";
  server_.route("GET", "/game/stable-runtime/manifest.json", FakeResponse::text(200, body));
  server_.route("GET", "/custom", FakeResponse::text(200, "{\"version\":\"3.1\",\"channel\":\"beta-runtime\"}"));

  const auto fetched = fetch_game_manifest(GameChannel::Stable, client_, endpoints());
  ASSERT_TRUE(fetched) << game_error_text(fetched.error());
  EXPECT_EQ(fetched->manifest.version, "3.1");
  EXPECT_EQ(fetched->manifest.channel, "beta-runtime");  // the stable fetch does not judge the channel
  EXPECT_EQ(fetched->manifestSha256, core::sha256_hex(body));
  // The source is the host alone, without scheme, port or path.
  EXPECT_EQ(fetched->source, "127.0.0.1");

  {
    // The variable wins over the endpoints and keeps its own query.
    ScopedEnv custom("TESK_GAME_MANIFEST_URL", (" " + server_.url("/custom?ticket=1") + " ").c_str());
    // The value has a blank at each end, which must be trimmed before use. The endpoints name a
    // path with no route, and the request log further down confirms that /custom was asked
    // instead.
    const auto other = fetch_game_manifest(GameChannel::Stable, client_, endpoints("/unused"));
    ASSERT_TRUE(other) << game_error_text(other.error());
    // The /custom body leaves out files, which reads as the same empty list, so the manifests are
    // equal although the bytes and thus the digests differ.
    EXPECT_EQ(other->manifest, fetched->manifest);
    EXPECT_NE(other->manifestSha256, fetched->manifestSha256);  // only the white space differs
  }
  {
    // A variable of only white space counts as not set, so the fetch goes back to the endpoints;
    // the third logged request shows it.
    ScopedEnv blank("TESK_GAME_MANIFEST_URL", " \t ");
    EXPECT_TRUE(fetch_game_manifest(GameChannel::Stable, client_, endpoints()));
  }

  const auto requests = server_.requests();
  // Stops the test here if the count is wrong, as the lines below index the list.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].query, "launcher=" + kVersion + "&platform=linux-x64");
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[1].path, "/custom");
  // The url already has a query, so the launcher's values are joined with & and not with a second
  // question mark.
  EXPECT_EQ(requests[1].query, "ticket=1&launcher=" + kVersion + "&platform=linux-x64");
  EXPECT_EQ(requests[2].path, "/game/stable-runtime/manifest.json");
}

// This form takes neither client nor endpoints, so the variable is the only way to lead it to the
// test server.
TEST_F(ManifestFetchTest, TheOneArgumentFormUsesTheVariable) {
  server_.route("GET", "/m.json", FakeResponse::text(200, "[\"9\"]"));
  ScopedEnv custom("TESK_GAME_MANIFEST_URL", server_.url("/m.json").c_str());
  const auto fetched = fetch_game_manifest(GameChannel::Stable);
  ASSERT_TRUE(fetched) << game_error_text(fetched.error());
  EXPECT_EQ(fetched->manifest.version, "9");
  // The default endpoints have no influence on the result while the variable is set.
  EXPECT_EQ(stable_manifest_url(GameEndpoints{}),
            server_.url("/m.json") + "?launcher=" + kVersion + "&platform=linux-x64");
}

TEST_F(ManifestFetchTest, FailuresMapToTheirKinds) {
  // The body is a readable manifest, so the failure can come only from the status.
  server_.route("GET", "/missing", FakeResponse::text(404, "{}"));
  server_.route("GET", "/broken", FakeResponse::text(500, "oops"));
  server_.route("GET", "/html", FakeResponse::text(200, "<html></html>"));
  server_.route("GET", "/dup", FakeResponse::text(200, R"({"files":[],"files":[]})"));
  server_.route("GET", "/cut", [](const FakeRequest&) {
    // The reply is 4000 bytes but is cut after 100. The case expects ManifestUnavailable, since a
    // broken transfer must not be judged as bad JSON.
    auto response = FakeResponse::text(200, std::string(4000, ' '));
    response.cut_after = 100;
    return response;
  });
  // A port that was just free: nothing listens there.
  std::string dead_url;
  {
    // The server takes a port and gives it up at the end of this block; the url is kept in a
    // string outside so that it outlives the server.
    LoopbackHttpServer gone;
    dead_url = gone.url("/m");
  }

  struct Case {
    std::string url;
    GameErrorKind kind;
    std::string detail_start;
  };
  const auto unavailable = GameErrorKind::ManifestUnavailable;
  // The kind separates the two stages: trouble with the url, the connection, the status or the
  // transfer is ManifestUnavailable, while a body that arrived but cannot be read is
  // ManifestInvalid.
  const Case cases[] = {
      {server_.url("/missing"), unavailable, "Game manifest failed: HTTP 404"},
      {server_.url("/broken"), unavailable, "Game manifest failed: HTTP 500"},
      {server_.url("/html"), GameErrorKind::ManifestInvalid, "Game manifest is not valid JSON: parse error"},
      {server_.url("/dup"), GameErrorKind::ManifestInvalid,
       "Game manifest is not valid JSON: manifest: duplicate field `files`"},
      {"http://files.example/m.json", unavailable,
       "URL is not allowed: http://files.example/m.json?launcher=" + kVersion + "&platform=linux-x64"},
      {"files.example/m.json", unavailable,
       "Invalid URL: files.example/m.json?launcher=" + kVersion + "&platform=linux-x64"},
      {dead_url, unavailable, "error sending request for url (" + dead_url},
      {server_.url("/cut"), unavailable, "error reading response body"},
  };
  for (const auto& c : cases) {
    const auto fetched = fetch_game_manifest(GameChannel::Stable, client_, GameEndpoints{c.url});
    ASSERT_FALSE(fetched) << c.url;
    EXPECT_EQ(fetched.error().kind, c.kind) << c.url << ": " << fetched.error().detail;
    // Only the start is compared, because the rest may hold details that vary, such as the
    // parser's position or the system's reason.
    EXPECT_TRUE(fetched.error().detail.starts_with(c.detail_start)) << c.url << ": " << fetched.error().detail;
  }
  // The refused URLs were never asked for.
  EXPECT_EQ(server_.request_count(), 5u);
}

TEST_F(ManifestFetchTest, TheBetaChannelIsRefusedWithoutTheNetwork) {
  // The override is set as well, so the zero requests counted below show that the channel is
  // refused before any address is used, wherever it comes from.
  ScopedEnv custom("TESK_GAME_MANIFEST_URL", server_.url("/m.json").c_str());
  const auto fetched = fetch_game_manifest(game_channel_from_setting("beta"), client_, endpoints());
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().kind, GameErrorKind::BetaUnavailable);
  EXPECT_EQ(failure_kind(fetched.error(), false, FailureKind::Unknown), FailureKind::BetaUnavailable);
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(game_channel_from_setting("stable"), GameChannel::Stable);
}

// Streams "{}" and then blanks up to `total` bytes from a fixed buffer, so a
// body far larger than the cap costs the test no memory. With announce, the
// length is in the head; otherwise the body ends when the connection closes.
class BlankBodyServer {
 public:
  // Binds to port 0, so the system picks a free port and getsockname reads it back. The socket is
  // listening before the thread starts, so a client may connect at once, even before accept4 is
  // reached.
  BlankBodyServer(std::uint64_t total, bool announce) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listen_fd_, 4) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // No thread is running after this return, which is why the destructor asks joinable() first.
      ADD_FAILURE() << "cannot listen on loopback";
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, total, announce] { serve(total, announce); });
  }
  // The shutdown wakes a thread still waiting in accept4, without which the join would hang if no
  // client ever came. The descriptor is closed only after the join, so the thread cannot meet its
  // number reused for something else.
  ~BlankBodyServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
  }

  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/m.json"; }
  // Counts body bytes handed to the socket, not bytes the client has read, so it can run ahead by
  // what the socket buffers hold.
  [[nodiscard]] std::uint64_t sent() const { return sent_.load(); }

 private:
  // Serves a single connection and then ends, so each fetch needs a server of its own.
  void serve(std::uint64_t total, bool announce) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Five seconds for each blocked send or receive, so a client that stalls cannot hold up the
    // thread, and with it the destructor, forever.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string head;
    // Reads the request up to the blank line that ends its head. Closing a socket with unread
    // input can reset the connection and lose the end of the reply.
    char byte = 0;
    while (!head.ends_with("\r\n\r\n") && ::recv(fd, &byte, 1, 0) == 1) head += byte;
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (announce) reply += "Content-Length: " + std::to_string(total) + "\r\n";
    reply += "\r\n{}";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. Otherwise SIGPIPE
    // would end the whole test program when the client hangs up early.
    bool open = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size());
    // The "{}" sent with the head is part of the body, so total must be at least 2 or this
    // unsigned subtraction wraps. For 65536 bytes, 65534 blanks remain.
    std::uint64_t left = total - 2;
    sent_ = 2;
    const std::string blanks(1 << 20, ' ');
    while (open && left > 0) {
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, blanks.size()));
      const auto written = ::send(fd, blanks.data(), chunk, MSG_NOSIGNAL);
      // The expected way out when the client stops at its cap and closes the connection.
      if (written <= 0) break;
      left -= static_cast<std::uint64_t>(written);
      sent_ += static_cast<std::uint64_t>(written);
    }
    ::close(fd);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  // Atomic because the serving thread adds to it while the test reads it.
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

TEST_F(ManifestFetchTest, TheBodyIsReadUpToTheCapAndNoFurther) {
  EXPECT_EQ(ManifestLimits{}.body_bytes, 64u * 1024 * 1024);  // the real cap
  // The rule on a small cap. The largest body is many times the socket buffers,
  // so a reader that went on past the cap would make the server send it all.
  const ManifestLimits small{.body_bytes = 64 * 1024};
  struct Case {
    std::uint64_t total;
    bool announce;
    bool accepted;
  };
  // 65536 + 33554432 = 33619968 bytes, which is 32 MiB past the cap.
  const std::uint64_t over = small.body_bytes + (32u << 20);
  const Case cases[] = {
      {small.body_bytes, false, true},
      {small.body_bytes + 1, false, false},
      {over, false, false},
      {over, true, false},  // refused by its announced length, before the body
  };
  for (const auto& c : cases) {
    // Made anew for each case, and its destructor joins the thread before the next case starts.
    BlankBodyServer server(c.total, c.announce);
    const auto fetched = fetch_game_manifest(GameChannel::Stable, client_, GameEndpoints{server.url()}, small);
    const std::string label = std::to_string(c.total) + (c.announce ? " announced" : "");
    if (c.accepted) {
      ASSERT_TRUE(fetched) << label << ": " << game_error_text(fetched.error());
      // White space after the closing brace is legal JSON, so a body filled exactly to the cap
      // still reads as a manifest of defaults.
      EXPECT_EQ(fetched->manifest, Manifest{});
      continue;
    }
    ASSERT_FALSE(fetched) << label;
    EXPECT_EQ(fetched.error(),
              GameError::text(GameErrorKind::ManifestInvalid, "Game manifest too large: over 65536 bytes"))
        << label;
    // Only the large bodies can prove an early stop. The one that is a single byte over may fit
    // into the socket buffers whole, so its count would say nothing.
    if (c.total == over) {
      EXPECT_LT(server.sent(), over) << label << ": the whole body was read";
    }
  }
}

}  // namespace
}  // namespace tesk::game
