/*
 * Sends real HTTP requests through the client to a fake server on the loopback address and checks
 * both ends: what the caller gets back and what the server recorded. A test registers its routes
 * first, then sends, then reads the response or error and often the server's request log or
 * counters. Redirects, timeouts, cancelling, proxies, connection reuse and broken bodies are
 * covered this way. The last two tests need no server and check the error text and the shared
 * client.
 */
#include "core/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fakes/loopback_http_server.h"
#include "support/temp_dir.h"

namespace tesk::core {
namespace {

using namespace std::chrono_literals;
using test::FakeRequest;
using test::FakeResponse;
using test::LoopbackHttpServer;

// GoogleTest builds a new fixture for each test, so routes, the request log and kept connections
// do not carry over from one test to the next.
class HttpClientTest : public testing::Test {
 protected:
  // Both spellings are set, and the last argument of 1 overwrites an inherited value. Nothing here
  // restores them, so a test that wants a proxy to apply has to clear both itself.
  void SetUp() override {
    // curl honours proxy variables; the fake must be reached directly.
    ::setenv("NO_PROXY", "127.0.0.1,::1", 1);
    ::setenv("no_proxy", "127.0.0.1,::1", 1);
  }

  // Leaves the method at its default, which the GET routes rely on; tests that post set it
  // themselves.
  [[nodiscard]] static HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
  }

  // Members are destroyed in reverse order, so the client goes before the server it is connected
  // to.
  LoopbackHttpServer server;
  HttpClient client;
};

TEST_F(HttpClientTest, FollowsFourRelativeRedirectsAndRefusesAFifth) {
  // The hops form a chain from /hop1 to /hop5 and then /done. The last target has no leading
  // slash, so it resolves against /hop5 to /done?from=5.
  for (int i = 1; i <= 5; ++i) {
    const std::string next = i == 5 ? "done?from=5" : "/hop" + std::to_string(i + 1);
    server.route("GET", "/hop" + std::to_string(i), FakeResponse::redirect(302, next).header("X-Hop", "dropped"));
  }
  server.route("GET", "/done", FakeResponse::text(200, "arrived"));

  // Starting at /hop2 passes hop3, hop4, hop5 and done, which is four redirects and still allowed.
  // Starting at /hop1 makes it five.
  const auto four = client.send(get(server.url("/hop2")));
  ASSERT_TRUE(four) << four.error().describe();
  EXPECT_EQ(four->head.status, 200);
  EXPECT_EQ(four->body, "arrived");
  EXPECT_EQ(four->head.url, server.url("/done?from=5"));
  EXPECT_FALSE(four->head.header("X-Hop"));
  EXPECT_EQ(server.requests().back().query, "from=5");

  const auto five = client.send(get(server.url("/hop1")));
  ASSERT_FALSE(five);
  EXPECT_EQ(five.error().kind, HttpErrorKind::Redirect);
  EXPECT_NE(five.error().describe().find("too many redirects"), std::string::npos) << five.error().describe();
  // The single hit comes from the first request; the second ended at the answer of /hop5.
  EXPECT_EQ(server.request_count("/done"), 1u);
}

TEST_F(HttpClientTest, RefusesARedirectOutsideThePolicyWithoutContactingIt) {
  server.route("GET", "/never", FakeResponse::text(200, "should not be reached"));
  // The targets are the name localhost, a private network address, and a URL of the fake itself
  // with a fragment added. The last differs from an allowed URL only by that fragment.
  for (const std::string& target : {"http://localhost:" + std::to_string(server.port()) + "/never",
                                    std::string("http://10.0.0.1/never"), server.url("/never#top")}) {
    server.route("GET", "/away", FakeResponse::redirect(301, target));
    const auto response = client.send(get(server.url("/away")));
    ASSERT_FALSE(response) << target;
    EXPECT_EQ(response.error().kind, HttpErrorKind::Redirect);
    EXPECT_EQ(response.error().message, "redirect is not allowed");
    // The URL in the text is the one that answered with the redirect, not the target that was
    // refused.
    EXPECT_EQ(response.error().describe(),
              "error following redirect for url (" + server.url("/away") + "): redirect is not allowed");
  }
  EXPECT_EQ(server.request_count("/never"), 0u);
}

TEST_F(HttpClientTest, RedirectsRewriteTheMethodAsBrowsersDo) {
  struct Case {
    int status;
    const char* method_after;
    const char* body_after;
  };
  // 301, 302 and 303 turn the POST into a GET without a body, while 307 and 308 repeat the POST
  // with its body. Both methods are routed at the target, so a wrong choice shows up in the
  // recorded method and not as a missing route.
  for (const auto& [status, method_after, body_after] : std::vector<Case>{
           {303, "GET", ""}, {302, "GET", ""}, {301, "GET", ""}, {307, "POST", "a=1"}, {308, "POST", "a=1"}}) {
    const std::string target = "/target" + std::to_string(status);
    server.route("POST", "/form", FakeResponse::redirect(status, target));
    server.route("GET", target, FakeResponse::text(200, "got"));
    server.route("POST", target, FakeResponse::text(200, "posted"));

    HttpRequest request = get(server.url("/form"));
    request.method = "POST";
    request.body = "a=1";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    const auto response = client.send(request);
    ASSERT_TRUE(response) << response.error().describe();

    const FakeRequest second = server.requests().back();
    EXPECT_EQ(second.path, target);
    EXPECT_EQ(second.method, method_after) << status;
    EXPECT_EQ(second.body, body_after) << status;
    // A content type describes a body, so it has to go when the body is dropped and stay when the
    // body is repeated.
    EXPECT_EQ(second.header("content-type").has_value(), std::string(method_after) == "POST") << status;
  }
}

TEST_F(HttpClientTest, SendsTheUserAgentTheCallersHeadersAndTheBody) {
  server.route("POST", "/echo", [](const FakeRequest& request) { return FakeResponse::text(201, request.body); });
  HttpRequest request = get(server.url("/echo?x=1"));
  request.method = "POST";
  // The explicit length of 20 keeps the zero byte in the middle: 15 bytes of JSON, the zero and 4
  // bytes of tail. A body treated as a C string would end after 15.
  request.body = std::string("{\"name\":\"tesk\"}\0tail", 20);
  // libcurl leaves out a header given as a name and colon with nothing after it, so an empty value
  // needs its own form to reach the server.
  request.headers = {{"Authorization", "Bearer token"}, {"X-Empty", ""}};

  const auto response = client.send(request);
  ASSERT_TRUE(response) << response.error().describe();
  EXPECT_EQ(response->head.status, 201);
  EXPECT_EQ(response->body, request.body);
  EXPECT_EQ(response->head.header("content-type"), "text/plain");

  const FakeRequest seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.query, "x=1");
  EXPECT_EQ(seen.body, request.body);
  EXPECT_EQ(seen.header("user-agent"), std::string(kUserAgent));
  EXPECT_EQ(seen.header("authorization"), "Bearer token");
  EXPECT_EQ(seen.header("x-empty"), "");
  // Nothing made up by curl: no form content type, no "Expect: 100-continue".
  EXPECT_FALSE(seen.header("content-type"));
  EXPECT_FALSE(seen.header("expect"));

  HttpRequest bad = get(server.url("/echo"));
  // The line break would start a second header on the wire, so the request must fail before it is
  // sent. The error must not repeat the value, since header values can hold credentials.
  bad.headers = {{"X-Bad", "secret\r\nInjected: yes"}};
  const auto refused = client.send(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::Request);
  EXPECT_EQ(refused.error().describe().find("secret"), std::string::npos);
}

TEST_F(HttpClientTest, CredentialsStayWithTheServerThatWasAsked) {
  LoopbackHttpServer other;
  other.route("GET", "/landing", FakeResponse::text(200, "ok"));
  server.route("GET", "/same", FakeResponse::redirect(302, "/landing"));
  server.route("GET", "/landing", FakeResponse::text(200, "ok"));
  server.route("GET", "/elsewhere", FakeResponse::redirect(302, other.url("/landing")));

  HttpRequest request = get(server.url("/same"));
  request.headers = {{"Authorization", "Bearer token"}, {"X-Keep", "1"}};
  ASSERT_TRUE(client.send(request));
  EXPECT_EQ(server.requests().back().header("authorization"), "Bearer token");

  // The same request now ends at another server. Authorization has to be removed on the way, while
  // an ordinary header such as X-Keep still goes along.
  request.url = server.url("/elsewhere");
  ASSERT_TRUE(client.send(request));
  ASSERT_EQ(other.request_count(), 1u);
  EXPECT_FALSE(other.requests()[0].header("authorization"));
  EXPECT_EQ(other.requests()[0].header("x-keep"), "1");
}

TEST_F(HttpClientTest, WithoutFollowingTheRedirectAnswerComesBackAsItIs) {
  server.route("GET", "/moved", FakeResponse::redirect(308, "/new").header("X-Why", "moved"));
  server.route("GET", "/moved-body", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::redirect(302, "/new");
    response.body = "see /new";
    return response;
  });
  const HttpClient manual({.follow_redirects = false});
  const auto response = manual.send(get(server.url("/moved")));
  ASSERT_TRUE(response) << response.error().describe();
  EXPECT_EQ(response->head.status, 308);
  EXPECT_EQ(response->head.header("location"), "/new");
  EXPECT_EQ(response->head.header("x-why"), "moved");

  // The body of a redirect answer is handed over like that of an ordinary one.
  const auto with_body = manual.send(get(server.url("/moved-body")));
  ASSERT_TRUE(with_body);
  EXPECT_EQ(with_body->body, "see /new");
  EXPECT_EQ(server.request_count("/new"), 0u);
}

TEST_F(HttpClientTest, StreamHandsTheHeadOverOnceBeforeTheBody) {
  server.route("GET", "/redirect", FakeResponse::redirect(302, "/chunks").header("X-Skip", "1"));
  server.route("GET", "/chunks", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, std::string(3000, 'x'));
    response.trickle_bytes = 1000;
    response.trickle_interval = 5ms;
    return response;
  });
  server.route("GET", "/empty", FakeResponse::text(204, ""));

  std::vector<std::string> events;
  std::string body;
  HttpStreamHandler handler;
  handler.on_head = [&](const HttpResponseHead& head) {
    events.push_back("head " + std::to_string(head.status));
    return true;
  };
  handler.on_data = [&](std::string_view chunk) {
    // How the 3000 bytes are split into chunks depends on the network, so a run of chunks is
    // recorded as one entry. A head arriving between chunks would still show.
    if (events.empty() || events.back() != "data") events.emplace_back("data");
    body.append(chunk);
    return true;
  };
  const auto head = client.stream(get(server.url("/redirect")), handler);
  ASSERT_TRUE(head) << head.error().describe();
  EXPECT_EQ(events, (std::vector<std::string>{"head 200", "data"}));
  EXPECT_EQ(body, std::string(3000, 'x'));
  EXPECT_EQ(head->url, server.url("/chunks"));

  events.clear();
  ASSERT_TRUE(client.stream(get(server.url("/empty")), handler));
  // With an empty body on_data is not called at all, so a caller cannot count on it to learn that
  // the answer came.
  EXPECT_EQ(events, std::vector<std::string>{"head 204"});

  // Declining the head or a chunk cancels.
  for (const bool at_head : {true, false}) {
    // In the first pass on_head returns false; in the second it accepts and on_data refuses the
    // first chunk. Both must end as Cancelled.
    HttpStreamHandler refusing;
    refusing.on_head = [&](const HttpResponseHead&) { return !at_head; };
    refusing.on_data = [](std::string_view) { return false; };
    const auto refused = client.stream(get(server.url("/chunks")), refusing);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Cancelled);
  }
}

TEST_F(HttpClientTest, AStallLongerThanTheReadTimeoutFails) {
  struct Case {
    const char* name;
    bool headers_first;
    std::size_t stall_after;
  };
  const HttpClient impatient({.read_timeout = 300ms});
  // The first case sends the headers and 100 of 1000 bytes before the pause, the second pauses
  // before sending anything. Either way the 5 s pause is far beyond the 300 ms allowed.
  for (const auto& [name, headers_first, stall_after] :
       std::vector<Case>{{"in the body", true, 100}, {"before the answer", false, 0}}) {
    server.route("GET", "/stall", [=](const FakeRequest&) {
      FakeResponse response = FakeResponse::text(200, std::string(1000, 'b'));
      response.headers_first = headers_first;
      response.stall_after = stall_after;
      response.stall_for = 5s;
      return response;
    });
    const auto response = impatient.send(get(server.url("/stall")));
    ASSERT_FALSE(response) << name;
    EXPECT_EQ(response.error().kind, HttpErrorKind::Timeout) << name << ": " << response.error().describe();
    EXPECT_EQ(response.error().url, server.url("/stall"));
  }
}

TEST_F(HttpClientTest, ATrickleFasterThanTheReadTimeoutSucceeds) {
  // 30 pieces 25 ms apart take well over the 500 ms allowed for any one read.
  server.route("GET", "/slow", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, std::string(60, 's'));
    response.trickle_bytes = 2;
    response.trickle_interval = 25ms;
    return response;
  });
  // The whole body takes about 750 ms, so this passes only if the read timeout starts again
  // whenever data arrives.
  const HttpClient patient({.read_timeout = 500ms});
  const auto response = patient.send(get(server.url("/slow")));
  ASSERT_TRUE(response) << response.error().describe();
  EXPECT_EQ(response->body, std::string(60, 's'));
}

TEST_F(HttpClientTest, ShouldStopCancelsAStalledBody) {
  server.route("GET", "/stall", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, std::string(1000, 'b'));
    response.stall_after = 10;
    response.stall_for = 20s;
    return response;
  });
  std::atomic<bool> stop{false};
  HttpStreamHandler handler;
  // Returns true on purpose, so that the cancelling can come only from should_stop, which has to
  // be asked while no data is arriving.
  handler.on_data = [&](std::string_view) {
    stop = true;
    return true;
  };
  handler.should_stop = [&] { return stop.load(); };

  const auto started = std::chrono::steady_clock::now();
  const auto response = client.stream(get(server.url("/stall")), handler);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Cancelled);
  // Far less than the stall: the callback noticed, not the server giving up.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(HttpClientTest, ATotalTimeoutBoundsATrickleThatEachReadAllows) {
  server.route("GET", "/slow", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, std::string(200, 's'));
    response.trickle_bytes = 2;
    response.trickle_interval = 25ms;
    return response;
  });
  // The body would take 100 pieces of 25 ms, about 2.5 s. No gap comes near the read timeout of 1
  // s, so only the total of 300 ms can end it, with the same Timeout kind as a stalled read.
  const HttpClient bounded({.read_timeout = 1000ms, .total_timeout = 300ms});
  const auto response = bounded.send(get(server.url("/slow")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::Timeout) << response.error().describe();
}

TEST_F(HttpClientTest, APinnedPeerTakesEveryConnectionAndProxiesCanBeOff) {
  server.route("GET", "/here", FakeResponse::text(200, "pinned"));
  // Nothing listens on [::1] at this port; the pin sends the connection to the fake.
  const std::string url = "http://[::1]:" + std::to_string(server.port()) + "/here";
  const HttpClient pinned({.use_proxies = false,
                           .pinned_peer = PinnedPeer{"[::1]", static_cast<std::uint16_t>(server.port()), "127.0.0.1"}});
  {
    // A proxy from the environment that would swallow the request.
    test::ScopedEnv proxy("http_proxy", "http://127.0.0.1:9");
    // The values from SetUp exempt both loopback addresses, so with them in place the proxy would
    // be bypassed and the test would prove nothing.
    test::ScopedEnv no_proxy("no_proxy", nullptr);
    test::ScopedEnv no_proxy_upper("NO_PROXY", nullptr);
    const auto response = pinned.send(get(url));
    ASSERT_TRUE(response) << response.error().describe();
    EXPECT_EQ(response->body, "pinned");
    EXPECT_FALSE(client.send(get(server.url("/here"))));  // the default client takes the proxy
  }
  // The pin changes only where the connection goes; the Host header still names the host of the
  // URL.
  EXPECT_EQ(server.requests().back().header("host"), "[::1]:" + std::to_string(server.port()));
}

TEST_F(HttpClientTest, SequentialRequestsShareOneConnection) {
  server.route("GET", "/a", FakeResponse::text(200, "a"));
  ASSERT_TRUE(client.send(get(server.url("/a"))));
  ASSERT_TRUE(client.send(get(server.url("/a"))));
  EXPECT_EQ(server.request_count("/a"), 2u);
  // The second request must reuse the connection that the first one left open.
  EXPECT_EQ(server.connections_accepted(), 1u);
}

using HttpClientConcurrencyTest = HttpClientTest;

TEST_F(HttpClientConcurrencyTest, ManyThreadsShareOneClient) {
  server.route("GET", "/n", [](const FakeRequest& request) { return FakeResponse::text(200, request.query); });
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Every request has its own text, such as 3-7 for thread 3 and round 7, and the server
        // echoes it. An answer handed to the wrong thread would not match.
        const std::string query = std::to_string(t) + "-" + std::to_string(i);
        const auto response = client.send(get(server.url("/n?" + query)));
        if (!response || response->body != query) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(server.request_count("/n"), 80u);
  // Connections are kept and lent out again rather than opened per request.
  EXPECT_LT(server.connections_accepted(), 80u);
}

TEST_F(HttpClientTest, RangesAndBrokenBodies) {
  const std::string data = "0123456789";
  server.route("GET", "/file", [&](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, data);
    response.ranges = true;
    return response;
  });
  server.route("GET", "/cut", [&](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(200, data);
    response.cut_after = 4;
    return response;
  });
  struct Case {
    const char* range;
    long status;
    const char* body;
    const char* content_range;
  };
  // Positions are inclusive, so bytes=2-5 gives four bytes. An end past the data is cut to the
  // last byte, 9, and -3 means the last three bytes. A start at 10, the length itself, gives 416,
  // which still comes back as a response and not as an error.
  for (const auto& [range, status, body, content_range] : std::vector<Case>{
           {"bytes=4-", 206, "456789", "bytes 4-9/10"},
           {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
           {"bytes=8-20", 206, "89", "bytes 8-9/10"},
           {"bytes=-3", 206, "789", "bytes 7-9/10"},
           {"bytes=10-", 416, "", "bytes */10"},
       }) {
    HttpRequest request = get(server.url("/file"));
    request.headers = {{"Range", range}};
    const auto response = client.send(request);
    ASSERT_TRUE(response) << range;
    EXPECT_EQ(response->head.status, status) << range;
    EXPECT_EQ(response->body, body) << range;
    EXPECT_EQ(response->head.header("content-range"), content_range) << range;
  }

  const auto before = server.bytes_served();
  std::string received;
  // on_head stays unset here, which counts as accepting the head.
  HttpStreamHandler handler;
  handler.on_data = [&](std::string_view chunk) {
    received.append(chunk);
    return true;
  };
  const auto cut = client.stream(get(server.url("/cut")), handler);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, HttpErrorKind::Body) << cut.error().describe();
  // The bytes that came before the break have already been handed over when the error is returned,
  // so a caller must be ready to discard or resume a partial body.
  EXPECT_EQ(received, "0123");
  EXPECT_EQ(server.bytes_served() - before, 4u);
}

TEST_F(HttpClientTest, RefusedUrlsAndDeadServersAreErrors) {
  // The name localhost is refused by the URL policy before any connection is tried, so the kind is
  // Request and not Connect.
  const auto refused = client.send(get("http://localhost:1/"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::Request);
  EXPECT_EQ(refused.error().message, "URL is not allowed: http://localhost:1/");
  EXPECT_EQ(refused.error().describe(), "invalid request: URL is not allowed: http://localhost:1/");

  const auto invalid = client.send(get("no url"));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message, "Invalid URL: no url");

  // The URL is taken while the server runs, so after the stop it names a port where the server no
  // longer listens.
  const std::string dead_url = server.url("/");
  server.stop();
  const auto dead = client.send(get(dead_url));
  ASSERT_FALSE(dead);
  EXPECT_EQ(dead.error().kind, HttpErrorKind::Connect);
  EXPECT_EQ(dead.error().url, dead_url);
  EXPECT_TRUE(dead.error().describe().starts_with("error sending request for url (" + dead_url + "): "))
      << dead.error().describe();
}

TEST(HttpClientErrorTest, DescribesKindUrlAndMessage) {
  struct Case {
    HttpErrorKind kind;
    const char* words;
  };
  for (const auto& [kind, words] : std::vector<Case>{{HttpErrorKind::Request, "invalid request"},
                                                     {HttpErrorKind::Connect, "error sending request"},
                                                     {HttpErrorKind::Timeout, "operation timed out"},
                                                     {HttpErrorKind::Redirect, "error following redirect"},
                                                     {HttpErrorKind::Body, "error reading response body"},
                                                     {HttpErrorKind::Cancelled, "request cancelled"}}) {
    EXPECT_EQ((HttpError{kind, "why", "https://example.com/x"}).describe(),
              std::string(words) + " for url (https://example.com/x): why");
    // With no URL the "for url" part is left out entirely, as in the refused URL message of the
    // test before.
    EXPECT_EQ((HttpError{kind, "why", ""}).describe(), std::string(words) + ": why");
  }
}

// The same address on both calls shows that callers share one client.
TEST(HttpClientSharedTest, IsOneInstanceWithTheStandardSettings) {
  const HttpClient& shared = http_client();
  EXPECT_EQ(&shared, &http_client());
  EXPECT_EQ(shared.options().connect_timeout, 8s);
  EXPECT_EQ(shared.options().read_timeout, 30s);
  EXPECT_TRUE(shared.options().follow_redirects);
}

}  // namespace
}  // namespace tesk::core
