/*
 * These tests drive the download code against a loopback HTTP server and check both what reaches
 * the disk and which requests were sent. The fixture's download() runs one transfer to the end,
 * retries included, and records progress reports and retry delays instead of sleeping. Most tests
 * put a target or partial file in place first, route an answer, run the transfer, then compare
 * file contents, Range headers and waits. The later tests cover URL joining, file matching, path
 * names, the final rename and the worker pool. The fixture's stop flag, waits and reports carry
 * over between calls within one test, so order matters there.
 */
#include "game/files/download.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "core/digest.h"
#include "fakes/loopback_http_server.h"
#include "game/files/download_pool.h"
#include "game/files/manifest.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeRequest;
using test::FakeResponse;
using test::LoopbackHttpServer;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// Builds repeatable content in which misplaced bytes show up. With seed 'a' the first five bytes
// are a, h, o, v, c. The pattern repeats every 26 bytes, but i / 251 shifts it by one letter after
// each 251 bytes, so a piece written at the wrong offset changes the digest.
std::string payload(std::size_t size, char seed = 'a') {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + (i * 7 + i / 251) % 26);
  return out;
}

std::string upper(std::string text) {
  // The parameter is unsigned char because std::toupper is undefined for negative values, which a
  // plain char can hold.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Fresh state for each test. Members are built in declaration order: the proxy variables are set
// before the client exists, and dir exists before target is derived from it.
class DownloadTest : public testing::Test {
 protected:
  // curl honours proxy variables; the fake must be reached directly.
  ScopedEnv no_proxy{"NO_PROXY", "127.0.0.1,::1"};
  // curl looks at both spellings, so a proxy setting inherited through either one has to be
  // overridden.
  ScopedEnv no_proxy_lower{"no_proxy", "127.0.0.1,::1"};
  TempDir dir;
  LoopbackHttpServer server;
  core::HttpClient client;
  // Atomic because one test sets it from a second thread while the transfer is running, and the
  // pool sets it itself after a failure.
  std::atomic<bool> stop{false};
  // Delays asked for between attempts, in order. N attempts leave N - 1 entries, so this also
  // shows how often a transfer was retried.
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;

  // The 5000 bytes behind most numbers below: a 1000-byte partial file leaves 4000 to fetch, the
  // range 1000-4999.
  const std::string body = payload(5000);
  const fs::path target = dir / "minecraft/libs/file.jar";

  // Digest and size come from the content the caller expects, not from what the server will send.
  // Tests of bad answers route something else under the same path.
  DownloadRequest request_for(const std::string& content, std::string path = "/file") {
    return {server.url(path), target, core::sha256_hex(content), "minecraft/libs/file.jar", content.size(), false};
  }

  [[nodiscard]] DownloadOptions options() {
    DownloadOptions out;
    out.client = &client;
    // Recording the delay in place of sleeping lets tests with several attempts finish at once and
    // still check the exact back-off.
    out.wait = [this](std::chrono::milliseconds d) { waits.push_back(d); };
    return out;
  }

  // Adds to reports and waits without clearing them, so a test that calls this repeatedly must
  // clear waits itself before comparing the whole list.
  std::expected<void, GameError> download(const DownloadRequest& request, const PathGuard& guard = {}) {
    return download_file(
        request, [this](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); }, guard, stop,
        options());
  }

  // The name depends on the digest as well as the target, so a test that changes sha256 must do so
  // before asking for this path.
  [[nodiscard]] fs::path partial(const DownloadRequest& request) const {
    return partial_download_path(request.target, request.sha256);
  }

  void serve_ranges(const std::string& content) {
    FakeResponse response = FakeResponse::text(200, content);
    response.ranges = true;
    server.route("GET", "/file", response);
  }

  // Gives one entry per request, with "(none)" where no Range header was sent. Comparing the whole
  // list therefore checks the number of requests too.
  [[nodiscard]] std::vector<std::string> ranges_sent() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.header("range").value_or("(none)"));
    return out;
  }
};

TEST_F(DownloadTest, ResumesAPartialFileFromItsLength) {
  const auto request = request_for(body);
  // Stands for an interrupted earlier run: the first 1000 bytes are right and already on disk.
  write_file(partial(request), body.substr(0, 1000));
  serve_ranges(body);

  ASSERT_TRUE(download(request));
  EXPECT_EQ(ranges_sent(), std::vector<std::string>{"bytes=1000-"});
  EXPECT_EQ(server.bytes_served(), 4000u);
  EXPECT_EQ(read_file(target), body);
  EXPECT_FALSE(fs::exists(partial(request)));
  ASSERT_FALSE(reports.empty());
  // Progress counts the bytes found on disk, so the first report is 1000 of 5000 rather than 0 of
  // 4000.
  EXPECT_EQ(reports.front(), (std::pair<std::uint64_t, std::uint64_t>(1000, 5000)));
  EXPECT_EQ(reports.back(), (std::pair<std::uint64_t, std::uint64_t>(5000, 5000)));
}

TEST_F(DownloadTest, RefusesAContentRangeThatDoesNotContinueThePartialFile) {
  // For a 1000-byte partial file of 5000, these start at the wrong byte, end one byte early, hide
  // the total, give the wrong total, contain a second space, or leave the header out (nullptr).
  const char* const ranges[] = {"bytes 0-4999/5000",    "bytes 1000-4998/5000",  "bytes 1000-4999/*",
                                "bytes 1000-4999/5001", "bytes  1000-4999/5000", nullptr};
  for (const char* range : ranges) {
    SCOPED_TRACE(range ? range : "(no Content-Range)");
    // A new server for each case starts its request count at zero, so the count of three below
    // belongs to this case alone.
    LoopbackHttpServer host;
    auto request = request_for(body);
    request.url = host.url("/file");
    write_file(partial(request), body.substr(0, 1000));
    FakeResponse response;
    response.status = 206;
    // The body is the correct remainder in every case, so only the header can be the reason for
    // refusal.
    response.body = body.substr(1000);
    if (range) response.header("Content-Range", range);
    host.route("GET", "/file", response);

    const auto result = download(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(game_error_text(result.error()), "Invalid Content-Range for minecraft/libs/file.jar");
    const auto requests = host.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Each retry asks from byte 1000 again, which shows that a refused answer added nothing to the
    // partial file.
    for (const auto& r : requests) EXPECT_EQ(r.header("range"), "bytes=1000-");
    EXPECT_EQ(fs::file_size(partial(request)), 1000u);
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(DownloadTest, AcceptsAPlusSignInContentRangeNumbers) {
  const auto request = request_for(body);
  write_file(partial(request), body.substr(0, 1000));
  FakeResponse response;
  response.status = 206;
  response.body = body.substr(1000);
  // Parsing allows a leading plus on all three numbers, so this means the same as 1000-4999/5000.
  response.header("Content-Range", "bytes +1000-+4999/+5000");
  server.route("GET", "/file", response);
  ASSERT_TRUE(download(request));
  EXPECT_EQ(read_file(target), body);
}

TEST_F(DownloadTest, AWholeAnswerToARangeRequestStartsTheFileAgain) {
  const auto request = request_for(body);
  write_file(partial(request), std::string(1000, 'x'));  // not even the right prefix
  // Status 200 carries the whole file even though a range was asked for. Appending it would give
  // 6000 bytes with a wrong start, so the old 1000 bytes must be dropped.
  server.route("GET", "/file", FakeResponse::text(200, body));
  ASSERT_TRUE(download(request));
  EXPECT_EQ(ranges_sent(), std::vector<std::string>{"bytes=1000-"});
  EXPECT_EQ(read_file(target), body);
  // Progress also falls back to zero, since the bytes on disk no longer count.
  EXPECT_EQ(reports.front().first, 0u);
}

TEST_F(DownloadTest, AConnectionDroppedAt60PercentResumesOnTheNextAttempt) {
  const std::string big = payload(500'000, 'k');
  const auto request = request_for(big);
  server.route("GET", "/file", [&](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, big);
    response.ranges = true;
    // The request being answered is already counted here, so only the first answer is cut: 300,000
    // of 500,000 bytes is the 60 percent. The second attempt gets the rest.
    if (server.request_count() == 1) response.cut_after = 300'000;
    return response;
  });

  const auto result = download(request);
  ASSERT_TRUE(result) << game_error_text(result.error());
  EXPECT_EQ(ranges_sent(), (std::vector<std::string>{"(none)", "bytes=300000-"}));
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{250ms});
  // 300,000 bytes from the first answer plus 200,000 from the second make exactly one full copy,
  // so nothing was sent twice.
  EXPECT_EQ(server.bytes_served(), big.size());
  EXPECT_EQ(read_file(target), big);
}

TEST_F(DownloadTest, ARejectedRangeRestartsFromTheBeginningWithoutOne) {
  const auto request = request_for(body);
  write_file(partial(request), body.substr(0, 1000));
  server.route("GET", "/file", [&](const FakeRequest& r) {
    // 416 is in the 4xx group but is not final as 404 is: it costs one retry, and that retry must
    // go without the Range header or it would be refused again.
    if (r.header("range")) return FakeResponse::text(416, "");
    return FakeResponse::text(200, body);
  });

  ASSERT_TRUE(download(request));
  EXPECT_EQ(ranges_sent(), (std::vector<std::string>{"bytes=1000-", "(none)"}));
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{250ms});
  EXPECT_EQ(read_file(target), body);
}

TEST_F(DownloadTest, ClientErrorsAreFinalAndOtherStatusesAreTriedThreeTimes) {
  struct Case {
    int status;
    std::size_t requests;
    GameErrorKind kind;
  };
  // Among the 4xx codes here, 408 and 429 are retried while 403 and 404 end the transfer after one
  // request. A 302 without a Location cannot be followed, so it is treated as a failed status.
  const Case cases[] = {
      {404, 1, GameErrorKind::DownloadRefused}, {403, 1, GameErrorKind::DownloadRefused},
      {503, 3, GameErrorKind::Network},         {429, 3, GameErrorKind::Network},
      {408, 3, GameErrorKind::Network},         {302, 3, GameErrorKind::Network},  // no Location
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    LoopbackHttpServer host;
    auto request = request_for(body);
    request.url = host.url("/file");
    host.route("GET", "/file", FakeResponse::text(c.status, "no"));
    // The list belongs to the fixture and would still hold the delays of the previous case.
    waits.clear();

    const auto result = download(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(game_error_text(result.error()),
              "Download failed: HTTP " + std::to_string(c.status) + " minecraft/libs/file.jar");
    EXPECT_EQ(host.request_count(), c.requests);
    // Three attempts have two gaps, 250 ms and then 500 ms. No delay follows the last attempt, and
    // a final error causes none at all.
    const auto expected_waits = c.requests == 1 ? std::vector<std::chrono::milliseconds>{}
                                                : std::vector<std::chrono::milliseconds>{250ms, 500ms};
    EXPECT_EQ(waits, expected_waits);
  }
}

TEST_F(DownloadTest, AnOverlongBodyNeverWritesPastTheSize) {
  write_file(target, "old");
  const auto request = request_for(body);
  std::uint64_t largest = 0;
  // Slices small enough that most of the body is written before the excess arrives.
  FakeResponse response = FakeResponse::text(200, payload(5001, 'q'));
  // One byte more than the expected 5000, sent in steps of 1000, so the excess byte comes after
  // the full size has already been reached.
  response.trickle_bytes = 1000;
  response.trickle_interval = 5ms;
  server.route("GET", "/file", [&](const FakeRequest&) {
    std::error_code error;
    const auto size = fs::file_size(partial(request), error);
    // Each request measures what the attempt before it left behind. On the first request there is
    // no partial file, so the error is set and the size must be ignored.
    if (!error) largest = std::max<std::uint64_t>(largest, size);
    return response;
  });

  const auto result = download(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(game_error_text(result.error()), "Download exceeds manifest size for minecraft/libs/file.jar");
  EXPECT_EQ(server.request_count(), 3u);
  std::error_code ignored;
  const auto left = fs::file_size(partial(request), ignored);
  // file_size returns the largest possible value when the file is missing, so this check also
  // demands that a partial file is still there.
  EXPECT_LE(left, 5000u);
  EXPECT_LE(largest, 5000u);
  EXPECT_EQ(read_file(target), "old");
}

TEST_F(DownloadTest, AWrongDigestFailsAndLeavesTheTargetAlone) {
  write_file(target, "old");
  const auto request = request_for(body);
  // The length is the expected 5000 and only the letters differ, so the size check passes and the
  // digest has to catch it.
  server.route("GET", "/file", FakeResponse::text(200, payload(5000, 'z')));

  const auto result = download(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, GameErrorKind::VerifyFailed);
  EXPECT_EQ(game_error_text(result.error()), "SHA-256 or size mismatch for minecraft/libs/file.jar");
  EXPECT_EQ(server.request_count(), 3u);
  EXPECT_EQ(read_file(target), "old");
  // Bytes that failed the digest are removed, since resuming from them could not produce a correct
  // file.
  EXPECT_FALSE(fs::exists(partial(request)));
}

TEST_F(DownloadTest, AnUpperCaseDigestInstallsAndThenCountsAsInstalled) {
  auto request = request_for(body);
  request.sha256 = upper(request.sha256);
  server.route("GET", "/file", FakeResponse::text(200, body));

  ASSERT_TRUE(download(request));
  EXPECT_EQ(read_file(target), body);
  ASSERT_TRUE(download(request));
  // The second call found the target installed although the digest's case differs from the
  // computed one, so the count stays at one.
  EXPECT_EQ(server.request_count(), 1u);
  // The digest is lowered for the file name, so both spellings lead to the same partial file.
  EXPECT_EQ(partial(request).filename(), "file.jar." + core::sha256_hex(body) + ".download");
}

TEST_F(DownloadTest, FilesAlreadyOnDiskCostNoRequest) {
  const auto request = request_for(body);
  write_file(target, body);
  // No route exists at this point. The single entry expected from ranges_sent() at the end proves
  // that this step and the next one sent no request.
  ASSERT_TRUE(download(request));
  EXPECT_FALSE(fs::exists(partial(request)));

  // A complete partial file left by an earlier run is moved into place.
  fs::remove(target);
  write_file(partial(request), body);
  ASSERT_TRUE(download(request));
  EXPECT_EQ(read_file(target), body);
  EXPECT_FALSE(fs::exists(partial(request)));

  // One wrong byte: deleted and fetched again from the start.
  fs::remove(target);
  std::string damaged = body;
  // Flipping one bit keeps the size at 5000, so the damage shows only in the digest.
  damaged[10] ^= 1;
  write_file(partial(request), damaged);
  serve_ranges(body);
  ASSERT_TRUE(download(request));
  EXPECT_EQ(ranges_sent(), std::vector<std::string>{"(none)"});
  EXPECT_EQ(read_file(target), body);
}

TEST_F(DownloadTest, CancelDuringAStalledBodyReturnsPromptly) {
  const std::string big = payload(200'000, 'c');
  const auto request = request_for(big);
  FakeResponse response = FakeResponse::text(200, big);
  response.stall_after = 2000;
  // The 20 second stall is far longer than the one second allowed below, so returning in time
  // proves the transfer did not wait for the server.
  response.stall_for = 20s;
  server.route("GET", "/file", response);

  std::chrono::steady_clock::time_point stopped_at;
  std::jthread canceller([&] {
    // Wait until the first bytes are on disk, then give the stall a moment.
    const fs::path part = partial(request);
    test::wait_until(
        [&] {
          std::error_code error;
          // The call fills in error before it is tested. Without that test a missing file would
          // count as ready, because its size comes back as the largest possible value.
          return fs::file_size(part, error) >= 2000 && !error;
        },
        2500ms);
    std::this_thread::sleep_for(50ms);
    // Written before stop is set and read only after join(), so the two threads do not race on it.
    stopped_at = std::chrono::steady_clock::now();
    stop = true;
  });
  const auto result = download(request);
  const auto returned_at = std::chrono::steady_clock::now();
  // The return time is taken before this, so waiting for the thread does not add to the measured
  // delay.
  canceller.join();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, GameErrorKind::Cancelled);
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(returned_at - stopped_at);
  std::printf("cancel during a stall returned after %lld ms\n", static_cast<long long>(delay.count()));
  EXPECT_LT(delay, 1s);
  EXPECT_EQ(server.request_count(), 1u);
  // Cancelling is not a failed attempt: no retry delay is asked for and no second request follows.
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(fs::file_size(partial(request)), 2000u);  // kept for the next run
}

TEST_F(DownloadTest, NeverWritesThroughALinkAtThePartialFile) {
  const auto request = request_for(body);
  const fs::path outside = dir / "outside.txt";
  write_file(outside, "precious");
  // create_symlink does not create missing parent folders, so they must exist before the link is
  // placed.
  fs::create_directories(target.parent_path());
  fs::create_symlink(outside, partial(request));
  server.route("GET", "/file", FakeResponse::text(200, body));

  const auto result = download(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, GameErrorKind::SaveFailed);
  // The link was not followed: the file it points to keeps its text, and the transfer ends with a
  // save error instead of replacing the link.
  EXPECT_EQ(read_file(outside), "precious");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(DownloadTest, AFailingGuardStopsBeforeAnyRequest) {
  const auto request = request_for(body);
  server.route("GET", "/file", FakeResponse::text(200, body));
  int calls = 0;
  const PathGuard guard = [&]() -> std::expected<void, GameError> {
    // The first call passes and the second fails, so the guard must run at least twice before the
    // first request. Its own error is handed to the caller unchanged.
    if (++calls == 2) return std::unexpected(GameError::text(GameErrorKind::UnsafePath, "redirected"));
    return {};
  };
  const auto result = download(request, guard);
  ASSERT_FALSE(result);
  EXPECT_EQ(game_error_text(result.error()), "redirected");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(DownloadTest, ExecutableFilesGetTheirExecuteBits) {
  Manifest manifest;
  manifest.baseUrl = server.url("/base/");
  // The first entry has false in its last field and still must come out executable, so that field
  // is not the only ground for setting the bits. The URLs "/java" and "run" both have to join the
  // base, which ends in a slash.
  const ManifestFile files[] = {
      {"java/bin/java", "/java", core::sha256_hex(body), body.size(), std::nullopt, false},
      {"minecraft/run.sh", "run", core::sha256_hex(body), body.size(), std::nullopt, true},
      {"minecraft/plain.txt", "plain", core::sha256_hex(body), body.size(), std::nullopt, false},
  };
  server.route("GET", "/base/java", FakeResponse::text(200, body));
  server.route("GET", "/base/run", FakeResponse::text(200, body));
  server.route("GET", "/base/plain", FakeResponse::text(200, body));
  for (const auto& file : files) {
    auto request = download_request_for(dir.path(), manifest, file);
    ASSERT_TRUE(request) << file.path;
    EXPECT_EQ(request->target, dir.path() / file.path);
    ASSERT_TRUE(download(*request)) << file.path;
    // Reads the permissions back from disk and looks at the owner's execute bit alone.
    const bool executable = (fs::status(request->target).permissions() & fs::perms::owner_exec) != fs::perms::none;
    EXPECT_EQ(executable, file.path != "minecraft/plain.txt") << file.path;
  }
}

TEST(ResolveFileUrlTest, JoinsRelativeUrlsToTheBase) {
  struct Case {
    const char* url;
    std::optional<std::string> base;
    const char* expected;  // nullptr: refused
  };
  // Joining leaves exactly one slash: "root//" and "/files/a.jar" give "root/files/a.jar". A
  // complete URL ignores the base, and a base that is missing, empty or only blanks is refused for
  // a relative URL.
  const Case cases[] = {
      {"https://cdn.example/a.jar", std::nullopt, "https://cdn.example/a.jar"},
      {"http://127.0.0.1/a", "https://base", "http://127.0.0.1/a"},
      {"/files/a.jar", "https://base.example/root//", "https://base.example/root/files/a.jar"},
      {"files/a.jar", "https://base.example", "https://base.example/files/a.jar"},
      {"HTTPS://cdn.example/a", "https://b", "https://b/HTTPS://cdn.example/a"},  // the scheme test is exact
      {"a.jar", std::nullopt, nullptr},
      {"a.jar", " \t ", nullptr},
      {"a.jar", "", nullptr},
  };
  for (const auto& c : cases) {
    Manifest manifest;
    manifest.baseUrl = c.base;
    const auto url = resolve_file_url(c.url, manifest);
    if (c.expected) {
      ASSERT_TRUE(url) << c.url;
      EXPECT_EQ(*url, c.expected);
    } else {
      ASSERT_FALSE(url) << c.url;
      EXPECT_EQ(url.error().kind, GameErrorKind::ManifestInvalid);
      EXPECT_EQ(game_error_text(url.error()), std::string("Relative file url requires manifest baseUrl: ") + c.url);
    }
  }
}

TEST(FileMatchesTest, OnlyARegularFileOfTheRightSizeAndDigestMatches) {
  TempDir dir;
  const std::string content = payload(3000);
  const std::string sha = core::sha256_hex(content);
  write_file(dir / "right", content);
  write_file(dir / "short", content.substr(1));
  fs::create_directory(dir / "folder");
  // The link leads to a file with the right content, so it would match if links were followed.
  fs::create_symlink(dir / "right", dir / "link");
  struct Case {
    const char* name;
    std::string sha;
    bool expected;
  };
  // The short file has 2999 bytes instead of 3000. "right/below" uses a regular file as a folder,
  // which the system reports differently from a missing name.
  const Case cases[] = {
      {"right", sha, true},    {"right", upper(sha), true}, {"right", std::string(64, '0'), false},
      {"short", sha, false},   {"folder", sha, false},      {"link", sha, false},
      {"missing", sha, false}, {"right/below", sha, false},
  };
  for (const auto& c : cases) {
    const auto matches = file_matches(dir / c.name, c.sha, content.size());
    // A file that is absent or of the wrong kind is a plain "no", not an error, so the result must
    // hold a value in every case.
    ASSERT_TRUE(matches) << c.name;
    EXPECT_EQ(*matches, c.expected) << c.name;
  }
  EXPECT_EQ(file_sha256(dir / "right"), sha);
  // Unlike file_matches, hashing has no answer for a missing file and passes on the system error.
  const auto missing = file_sha256(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().error, std::errc::no_such_file_or_directory);
}

TEST(PathNamesTest, PartialPackageAndStagingNames) {
  // Upper-case input checks that both digest-based names are lowered. The staging folder name just
  // adds ".unpacked" to the package path.
  const std::string sha(64, 'A');
  const std::string lower(64, 'a');
  EXPECT_EQ(partial_download_path("/g/minecraft/x.jar", sha), fs::path("/g/minecraft/x.jar." + lower + ".download"));
  EXPECT_EQ(package_zip_path("/g", sha), fs::path("/g/.launcher/bootstrap/" + lower + ".zip"));
  EXPECT_EQ(package_staging_path("/g/.launcher/bootstrap/p.zip"), fs::path("/g/.launcher/bootstrap/p.zip.unpacked"));
}

// Sets the immutable attribute, which refuses a rename over the file even to root.
bool set_immutable(const fs::path& path, bool on) {
  // Read-only access is enough, because the flags are changed through ioctl and not by writing to
  // the file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Only this one bit changes. The flags are read first because the set call replaces the whole
    // set, and other attributes would otherwise be lost.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  // False when opening, reading or setting fails, for example without the needed privilege or on a
  // file system without these flags.
  return ok;
}

TEST(MoveIntoPlaceTest, RetriesARefusedReplaceTenTimesThenGivesUp) {
  TempDir dir;
  write_file(dir / "new", "new");
  write_file(dir / "held", "old");
  if (!set_immutable(dir / "held", true)) GTEST_SKIP() << "the file system keeps no immutable attribute";
  std::vector<std::chrono::milliseconds> waits;
  const auto moved = move_into_place(dir / "new", dir / "held", [&](auto d) { waits.push_back(d); });
  // Cleared before the first assertion, because a failed ASSERT leaves the test at once and the
  // temporary folder could not delete an immutable file.
  set_immutable(dir / "held", false);

  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind, GameErrorKind::ReplaceFailed);
  EXPECT_TRUE(game_error_text(moved.error()).starts_with("could not replace " + (dir / "held").string() + ": "));
  // Ten tries have nine gaps. The delay grows by 250 ms each time and stays at 1000 ms from the
  // fourth on, 7.5 seconds in total, which the recording callback avoids spending.
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{250ms, 500ms, 750ms, 1000ms, 1000ms, 1000ms, 1000ms, 1000ms,
                                                           1000ms}));
  EXPECT_EQ(read_file(dir / "held"), "old");

  // Any other failure is not worth waiting for.
  waits.clear();
  // A file cannot be renamed onto a folder, so this fails at once as an Io error with no delay.
  fs::create_directories(dir / "folder/inside");
  const auto onto_folder = move_into_place(dir / "new", dir / "folder", [&](auto d) { waits.push_back(d); });
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().kind, GameErrorKind::Io);
  EXPECT_TRUE(waits.empty());

  // The source is still in place after both failures, and the missing parent folders of the new
  // target are created on the way.
  ASSERT_TRUE(move_into_place(dir / "new", dir / "deeper/still/held"));
  EXPECT_EQ(read_file(dir / "deeper/still/held"), "new");
}

TEST_F(DownloadTest, PoolDownloadsEveryFileAndStopsAfterAFailure) {
  std::vector<DownloadRequest> requests;
  std::vector<std::string> contents;
  for (int i = 0; i < 20; ++i) {
    // Sizes run from 10,000 to 10,019 and the seeds differ, so a body written to the wrong target
    // would be noticed.
    contents.push_back(payload(10'000 + static_cast<std::size_t>(i), static_cast<char>('a' + i % 20)));
    const std::string path = "/f" + std::to_string(i);
    server.route("GET", path, FakeResponse::text(200, contents.back()));
    requests.push_back({server.url(path), dir / ("minecraft/f" + std::to_string(i)), core::sha256_hex(contents.back()),
                        "f" + std::to_string(i), contents.back().size(), false});
  }
  std::mutex mutex;
  std::vector<std::uint64_t> reported(requests.size(), 0);
  const PoolProgress progress = [&](std::size_t index, std::uint64_t done, std::uint64_t) {
    // Several workers may report at the same time, and they all write to the same vector.
    const std::scoped_lock lock(mutex);
    reported[index] = done;
  };
  DownloadPoolOptions pool;
  pool.download.client = &client;
  const auto outcomes = download_all(requests, kMaxDownloadWorkers, progress, stop, pool);
  ASSERT_EQ(outcomes.size(), requests.size());
  // Outcomes keep the order of the requests, whichever worker finishes first, so one index serves
  // all the lists.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_TRUE(outcomes[i].attempted && !outcomes[i].failure) << i;
    EXPECT_EQ(read_file(requests[i].target), contents[i]);
    EXPECT_EQ(reported[i], contents[i].size());
  }
  EXPECT_FALSE(stop.load());

  // A refused file stops the files not yet started; one worker keeps the order plain.
  for (auto& r : requests) fs::remove(r.target);
  server.route("GET", "/f3", FakeResponse::text(404, "gone"));
  const auto stopped = download_all(requests, 1, {}, stop, pool);
  // The pool raised the caller's own flag, so another run with it would need it reset first.
  EXPECT_TRUE(stop.load());
  EXPECT_EQ(stopped[3].failure->kind, GameErrorKind::DownloadRefused);
  EXPECT_FALSE(stopped[2].failure);
  // With one worker, files 0 to 2 finish, file 3 is refused, and file 4 is not started.
  EXPECT_FALSE(stopped[4].attempted);
  // The single request dates from the first run, so the second run did not get as far as the last
  // file.
  EXPECT_EQ(server.request_count("/f19"), 1u);
}

}  // namespace
}  // namespace tesk::game
