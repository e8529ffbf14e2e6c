// The carrier as browser tests meet it: the built executable as a child
// process, spoken to over HTTP with the project's own client.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "carrier/carrier_process.h"
#include "core/http_client.h"
#include "page/embedded_files.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace tesk::test {
namespace {

const std::string kVersion(build_settings::kVersion);

using namespace std::chrono_literals;
using core::HttpClient;
using core::HttpRequest;
using core::HttpResponse;

// A plain client connection to 127.0.0.1 (or another loopback address), for
// what the HTTP client hides: pipelining, a reader that never reads.
class RawConnection {
 public:
  RawConnection(const char* address, int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &peer.sin_addr);
    // Reads give up after a while instead of hanging a broken test.
    timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) error_ = errno;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  [[nodiscard]] int connect_error() const { return error_; }
  void send_text(std::string_view text) {
    ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  // Nothing more will be sent; the carrier reads the end of the stream.
  void finish_sending() { ::shutdown(fd_, SHUT_WR); }
  // Everything until the carrier closes (or 10 s pass without a byte).
  std::string read_to_end() {
    std::string out;
    char buffer[65536];
    ssize_t got;
    while ((got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    closed_by_peer_ = got == 0;
    return out;
  }
  // Whether the last read_to_end ended because the carrier closed.
  [[nodiscard]] bool closed_by_peer() const { return closed_by_peer_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool closed_by_peer_ = false;
};

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class CarrierTest : public testing::Test {
 protected:
  static HttpClient make_client() {
    // curl honours proxy variables; the carrier must be reached directly.
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    core::HttpClientOptions options;
    options.connect_timeout = 5s;
    options.read_timeout = 10s;
    return HttpClient(options);
  }

  void SetUp() override {
    carrier_.emplace(dir_.path(), std::vector<std::string>{"--port", "0", "--opened-log", opened_log().string()});
    const auto line = carrier_->first_line();
    ASSERT_TRUE(line) << "no first line; standard error:\n" << carrier_->error_output();
    ASSERT_TRUE(line->starts_with("http://127.0.0.1:")) << *line;
    base_ = *line;
    port_ = std::stoi(line->substr(std::string_view("http://127.0.0.1:").size()));
    ASSERT_GT(port_, 0);
  }

  void TearDown() override {
    if (!carrier_ || carrier_->pid() <= 0) return;
    const auto end = carrier_->stop(SIGTERM);
    EXPECT_TRUE(end.exited && end.code == 0)
        << "SIGTERM must end the carrier cleanly (code " << end.code << "); standard error:\n"
        << carrier_->error_output();
    EXPECT_EQ(end.output, "") << "only the first line goes to standard output";
  }

  [[nodiscard]] std::filesystem::path opened_log() const { return dir_ / "opened.log"; }
  [[nodiscard]] std::string own_host() const { return "127.0.0.1:" + std::to_string(port_); }

  // One request on its own connection, with the carrier's own Host unless the head names one.
  std::string exchange(std::string head, std::string_view body = "") {
    RawConnection connection("127.0.0.1", port_);
    EXPECT_EQ(connection.connect_error(), 0);
    connection.send_text(head + std::string(body));
    return connection.read_to_end();
  }

  HttpResponse get(const std::string& path) {
    HttpRequest request;
    request.url = base_ + path;
    auto response = client_.send(request);
    EXPECT_TRUE(response) << path << ": " << response.error().describe();
    return response ? std::move(*response) : HttpResponse{};
  }

  HttpResponse post(const std::string& path, std::string body, std::vector<core::HttpHeader> headers) {
    HttpRequest request;
    request.method = "POST";
    request.url = base_ + path;
    request.body = std::move(body);
    request.headers = std::move(headers);
    auto response = client_.send(request);
    EXPECT_TRUE(response) << path << ": " << response.error().describe();
    return response ? std::move(*response) : HttpResponse{};
  }

  HttpResponse post_json(const std::string& path, std::string body) {
    return post(path, std::move(body), {{"Content-Type", "application/json"}});
  }

  TempDir dir_;
  HttpClient client_ = make_client();
  std::optional<CarrierProcess> carrier_;
  std::string base_;
  int port_ = 0;
};

// The event streams and the server's threads, also run under ThreadSanitizer
// (whose reports make the carrier's exit fail the test).
using CarrierConcurrencyTest = CarrierTest;

TEST_F(CarrierTest, ServesEveryPageFileWithTypePolicyAndNoCaching) {
  if (page::embedded_files().empty()) {
    EXPECT_EQ(get("/").head.status, 404);
    GTEST_SKIP() << "built without a page";
  }
  const auto root = get("/");
  const auto* index = page::find_embedded_file("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(root.head.status, 200);
  EXPECT_EQ(root.head.header("Content-Type"), index->content_type);
  EXPECT_EQ(root.head.header("Content-Security-Policy"), page::content_security_policy());
  EXPECT_EQ(root.head.header("Cache-Control"), "no-store");
  EXPECT_EQ(root.body, page::embedded_file_bytes(*index));

  for (const auto& file : page::embedded_files()) {
    const auto response = get(std::string(file.path));
    EXPECT_EQ(response.head.status, 200) << file.path;
    EXPECT_EQ(response.head.header("Content-Type"), file.content_type) << file.path;
    EXPECT_EQ(response.head.header("Content-Security-Policy"), page::content_security_policy()) << file.path;
    EXPECT_EQ(response.body.size(), file.size) << file.path;
  }
  for (const char* missing : {"/assets/missing.js", "/nothing", "/assets", "/_cmd"})
    EXPECT_EQ(get(missing).head.status, 404) << missing;
}

TEST_F(CarrierTest, CommandsAnswerWithTheDispatchersReplies) {
  struct Case {
    const char* label;
    std::string command;
    std::vector<core::HttpHeader> headers;
    std::string body;
    long status;
    std::string content_type;
    std::string reply;  // whole, "prefix...", or "...part..."
  };
  const std::vector<Case> cases = {
      {"unknown command",
       "nosuch",
       {{"Content-Type", "application/json"}},
       "{}",
       400,
       "text/plain; charset=utf-8",
       "Command nosuch not found"},
      {"raw body to a JSON command",
       "set_game_channel",
       {{"Content-Type", "application/octet-stream"}, {"x-name", "pack.zip"}},
       std::string("PK\3\4\0\xff", 6),
       400,
       "text/plain; charset=utf-8",
       "invalid args `channel` for command `set_game_channel`: command set_game_channel expected a value for key "
       "channel but the IPC call used a bytes payload"},
      {"command error",
       "set_game_channel",
       {{"Content-Type", "application/json"}},
       R"({"channel":"nightly"})",
       400,
       "application/json",
       R"({"code":"config.saveFailed","detail":null})"},
      {"broken JSON",
       "save_config",
       {{"Content-Type", "application/json"}},
       R"({"config":)",
       400,
       "text/plain; charset=utf-8",
       "invalid JSON body: ..."},
      {"value",
       "set_game_channel",
       {{"Content-Type", "application/json"}},
       R"({"channel":"beta"})",
       200,
       "application/json",
       R"("beta")"},
      {"no body is no arguments", "boot", {}, "", 200, "application/json", "...\"version\":\"" + kVersion + "\"..."},
      {"the name is percent-decoded",
       "boot%20",
       {{"Content-Type", "application/json"}},
       "{}",
       400,
       "text/plain; charset=utf-8",
       "Command boot  not found"},
      {"arguments nested too deep for the stack",
       "save_config",
       {{"Content-Type", "application/json"}},
       R"({"config":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
       400,
       "text/plain; charset=utf-8",
       "invalid JSON body: JSON nested deeper than 512 levels"},
  };
  for (const auto& c : cases) {
    const auto response = post("/_cmd/" + c.command, c.body, c.headers);
    EXPECT_EQ(response.head.status, c.status) << c.label << ": " << response.body;
    EXPECT_EQ(response.head.header("Content-Type"), c.content_type) << c.label;
    if (c.reply.starts_with("...") && c.reply.ends_with("...")) {
      EXPECT_NE(response.body.find(c.reply.substr(3, c.reply.size() - 6)), std::string::npos)
          << c.label << ": " << response.body;
    } else if (c.reply.ends_with("...")) {
      EXPECT_TRUE(response.body.starts_with(c.reply.substr(0, c.reply.size() - 3))) << c.label << ": " << response.body;
    } else {
      EXPECT_EQ(response.body, c.reply) << c.label;
    }
  }
  EXPECT_EQ(get("/_cmd/boot").head.status, 405) << "commands are posted";
}

TEST_F(CarrierTest, ABodyLargerThanOneReadArrivesWhole) {
  // Large enough for curl to ask "Expect: 100-continue" and for many reads.
  const std::string pack(3 * 1024 * 1024 + 17, 'x');
  const auto response = post("/_cmd/set_game_channel", pack, {{"Content-Type", "application/octet-stream"}});
  EXPECT_EQ(response.head.status, 400);
  EXPECT_TRUE(response.body.ends_with("used a bytes payload")) << response.body;
  // The connection is still in step: the next answer is the next request's.
  EXPECT_EQ(post_json("/_cmd/nosuch", "{}").body, "Command nosuch not found");
}

TEST_F(CarrierTest, OpenedLinksAreRecordedAndNothingIsOpened) {
  for (const char* url : {"https://example.test/one", "https://example.test/two?x=1"}) {
    const auto response = post_json("/_cmd/open_url", std::string(R"({"url":")") + url + "\"}");
    EXPECT_EQ(response.head.status, 200) << response.body;
    EXPECT_EQ(response.body, "null");
  }
  EXPECT_EQ(read_file(opened_log()), "https://example.test/one\nhttps://example.test/two?x=1\n");
  EXPECT_EQ(get("/_test/taskbar").body, R"({"state":"none","percent":0})");
}

// Reads an event stream on its own thread until the wanted text arrives (or
// the client's read limit passes); `open` is ready once the stream's head came.
class StreamReader {
 public:
  StreamReader(const HttpClient& client, std::string url, std::string wanted) {
    auto opened = std::make_shared<std::promise<void>>();
    open = opened->get_future();
    thread_ = std::thread([&client, url = std::move(url), wanted = std::move(wanted), opened, this] {
      HttpRequest request;
      request.url = url;
      core::HttpStreamHandler handler;
      handler.on_head = [&](const core::HttpResponseHead& head) {
        content_type_ = std::string(head.header("Content-Type").value_or(""));
        opened->set_value();
        return true;
      };
      handler.on_data = [&](std::string_view chunk) {
        // Only the new bytes (and what a match could straddle) are searched.
        const std::size_t from = received_.size() > wanted.size() ? received_.size() - wanted.size() : 0;
        received_ += chunk;
        return received_.find(wanted, from) == std::string::npos;
      };
      handler.should_stop = [] { return false; };
      (void)client.stream(request, handler);
    });
  }
  ~StreamReader() {
    if (thread_.joinable()) thread_.join();
  }
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // Waits for the reader to finish; then what it got.
  const std::string& received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }
  const std::string& content_type() {
    if (thread_.joinable()) thread_.join();
    return content_type_;
  }

  std::future<void> open;

 private:
  std::thread thread_;
  std::string content_type_;
  std::string received_;
};

TEST_F(CarrierConcurrencyTest, EveryEventStreamReceivesEveryEvent) {
  const std::string frame = "event: launch-event\ndata: {\"phase\":\"starting\",\"n\":1}\n\n";
  StreamReader first(client_, base_ + "/_events", frame);
  StreamReader second(client_, base_ + "/_events", frame);
  ASSERT_EQ(first.open.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(second.open.wait_for(10s), std::future_status::ready);

  const auto emitted = post_json("/_test/emit/launch-event", R"({"phase":"starting","n":1})");
  EXPECT_EQ(emitted.head.status, 200) << emitted.body;
  for (auto* reader : {&first, &second}) {
    EXPECT_EQ(reader->content_type(), "text/event-stream");
    EXPECT_NE(reader->received().find(frame), std::string::npos) << reader->received();
  }
}

TEST_F(CarrierConcurrencyTest, AStreamThatIsNotReadNeverHoldsUpEmitters) {
  RawConnection stalled("127.0.0.1", port_);
  ASSERT_EQ(stalled.connect_error(), 0);
  stalled.send_text("GET /_events HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n");
  // The stream must be registered before the events go out; a second reader
  // that does read proves it is.
  constexpr int kEvents = 80;
  const std::string last = "event: update-event\ndata: " + std::to_string(kEvents - 1) + "\n\n";
  StreamReader reader(client_, base_ + "/_events", last);
  ASSERT_EQ(reader.open.wait_for(10s), std::future_status::ready);

  // About 20 MB: far more than the socket buffers of a peer that never reads
  // (a few MB) and the stream's queue can hold.
  const std::string payload = "\"" + std::string(256 * 1024, 'p') + "\"";
  for (int i = 0; i < kEvents; ++i) {
    const auto emitted = post_json("/_test/emit/update-event", i == kEvents - 1 ? std::to_string(i) : payload);
    ASSERT_EQ(emitted.head.status, 200) << "event " << i;
  }
  EXPECT_EQ(count_of(reader.received(), "event: update-event\n"), static_cast<std::size_t>(kEvents));

  // The stalled stream was given up: it ends short of everything emitted.
  const std::string stalled_got = stalled.read_to_end();
  EXPECT_TRUE(stalled_got.starts_with("HTTP/1.1 200")) << stalled_got.substr(0, 200);
  EXPECT_LT(count_of(stalled_got, "event: update-event\n"), static_cast<std::size_t>(kEvents));
}

// A check of a huge folder makes one event larger than a stream may fall
// behind by; a few of them in a row still reach every stream whole.
TEST_F(CarrierConcurrencyTest, EventsLargerThanAStreamsQueueArriveWhole) {
  // Checking and sending megabytes takes long under a sanitizer on a busy
  // machine: this client waits as long as it takes.
  core::HttpClientOptions patient_options;
  patient_options.connect_timeout = 5s;
  patient_options.read_timeout = 120s;
  const HttpClient patient(patient_options);
  const auto emit = [&](const std::string& payload) {
    HttpRequest request;
    request.method = "POST";
    request.url = base_ + "/_test/emit/check-event";
    request.body = payload;
    request.headers = {{"Content-Type", "application/json"}};
    const auto response = patient.send(request);
    return response ? response->head.status : 0L;
  };
  const std::string last = "event: check-event\ndata: \"done\"\n\n";
  StreamReader first(patient, base_ + "/_events", last);
  StreamReader second(patient, base_ + "/_events", last);
  ASSERT_EQ(first.open.wait_for(60s), std::future_status::ready);
  ASSERT_EQ(second.open.wait_for(60s), std::future_status::ready);

  std::vector<std::string> payloads;
  for (const char fill : {'a', 'b'}) payloads.push_back("\"" + std::string(std::size_t{9} << 20, fill) + "\"");
  for (const auto& payload : payloads) ASSERT_EQ(emit(payload), 200);
  ASSERT_EQ(emit("\"done\""), 200);
  for (auto* reader : {&first, &second}) {
    const std::string& got = reader->received();
    ASSERT_TRUE(got.ends_with(last)) << got.size() << " bytes";
    for (const auto& payload : payloads)
      EXPECT_NE(got.find("event: check-event\ndata: " + payload + "\n\n"), std::string::npos);
  }
}

TEST_F(CarrierTest, AConnectionIsKeptAliveAcrossRequests) {
  RawConnection connection("127.0.0.1", port_);
  ASSERT_EQ(connection.connect_error(), 0);
  // Sent in one go: the second request must wait for the first's answer.
  const std::string host = "Host: " + own_host() + "\r\n";
  connection.send_text("POST /_cmd/nosuch HTTP/1.1\r\n" + host +
                       "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"
                       "GET /_test/taskbar HTTP/1.1\r\n" +
                       host +
                       "\r\n"
                       "GET /_test/taskbar HTTP/1.1\r\n" +
                       host + "Connection: close\r\n\r\n");
  const std::string answers = connection.read_to_end();
  EXPECT_EQ(count_of(answers, "HTTP/1.1 "), 3u) << answers;
  EXPECT_NE(answers.find("Command nosuch not found"), std::string::npos) << answers;
  EXPECT_EQ(count_of(answers, R"({"state":"none","percent":0})"), 2u) << answers;
  EXPECT_TRUE(answers.ends_with(R"({"state":"none","percent":0})")) << "closed after the last answer";
}

// A web page elsewhere can make a browser send requests to 127.0.0.1 (with its
// own Origin, or with another name that resolves there): none of them reaches a
// command, the event stream or the page.
TEST_F(CarrierTest, AnswersOnlyItsOwnPage) {
  const std::string host = own_host();
  const std::string origin = "http://" + host;
  const std::string command = R"({"channel":"beta"})";
  struct Case {
    std::string head;
    int status;
  };
  const auto post_channel = [&](const std::string& headers) {
    return "POST /_cmd/set_game_channel HTTP/1.1\r\n" + headers +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(command.size()) +
           "\r\nConnection: close\r\n\r\n";
  };
  const Case cases[] = {
      {post_channel("Host: " + host + "\r\nOrigin: http://evil.test\r\n"), 403},
      {post_channel("Host: " + host + "\r\nOrigin: null\r\n"), 403},
      {post_channel("Host: " + host + "\r\nOrigin: http://127.0.0.1:1\r\n"), 403},
      {post_channel("Host: evil.test:" + std::to_string(port_) + "\r\n"), 403},
      {post_channel("Host: localhost:" + std::to_string(port_) + "\r\n"), 403},
      {post_channel("Host: 127.0.0.1\r\n"), 403},
      {post_channel(""), 403},
      {"GET /_events HTTP/1.1\r\nHost: evil.test\r\n\r\n", 403},
      {"GET /_test/taskbar HTTP/1.0\r\n\r\n", 403},
      // Only the first of two would be looked at.
      {post_channel("Host: " + host + "\r\nHost: " + host + "\r\n"), 400},
      {post_channel("Host: " + host + "\r\nOrigin: " + origin + "\r\nOrigin: http://evil.test\r\n"), 400},
      {post_channel("Host: " + host + "\r\nOrigin: " + origin + "\r\n"), 200},
      {post_channel("Host: " + host + "\r\n"), 200},
  };
  for (const auto& c : cases) {
    const std::string answer = exchange(c.head, c.head.starts_with("POST") ? command : "");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status))) << c.head << answer.substr(0, 200);
    if (c.status == 403) {
      EXPECT_TRUE(answer.ends_with("this carrier answers its own page only")) << answer;
    }
  }
}

TEST_F(CarrierTest, ReadsRequestsWhoseLinesEndInABareLineFeed) {
  const std::string answer = exchange("\nGET /_test/taskbar HTTP/1.1\nHost: " + own_host() + "\nConnection: close\n\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_TRUE(answer.ends_with(R"({"state":"none","percent":0})")) << answer;

  // Mixed ends, and a body after a bare blank line.
  const std::string body = R"({"channel":"beta"})";
  const std::string posted =
      exchange("POST /_cmd/set_game_channel HTTP/1.1\r\nHost: " + own_host() +
                   "\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                   "\nConnection: close\n\n",
               body);
  EXPECT_TRUE(posted.ends_with(R"("beta")")) << posted;
}

// With two lengths the end of the body depends on which one a reader believes:
// the carrier believes neither, equal or not.
TEST_F(CarrierTest, RefusesARequestWithTwoContentLengths) {
  for (const char* second : {"2", "7"}) {
    const std::string answer = exchange("POST /_cmd/nosuch HTTP/1.1\r\nHost: " + own_host() +
                                            "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                            "Content-Length: " +
                                            std::string(second) + "\r\n\r\n",
                                        "{}GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 Bad Request\r\n")) << answer;
    EXPECT_TRUE(answer.ends_with("more than one Content-Length")) << answer;
    EXPECT_EQ(count_of(answer, "HTTP/1.1 "), 1u) << "nothing after it is read as a request";
  }
}

// A body over 1 GiB is never read, and the import answers with its own error
// record, which the page translates; an argument record that large is refused.
TEST_F(CarrierTest, AnImportOverOneGibIsAnsweredByTheCommand) {
  struct Case {
    std::string headers;
    bool waits_to_be_asked;
    std::string answer_start;
    std::string answer_end;
  };
  const std::string too_large = "Content-Length: 1073741825\r\n";
  const Case cases[] = {
      {"Content-Type: application/zip\r\nX-Name: big.zip\r\n" + too_large, false, "HTTP/1.1 400 ",
       R"({"code":"pack.tooLarge","detail":null})"},
      {"Content-Type: application/zip\r\nExpect: 100-continue\r\n" + too_large, true, "HTTP/1.1 400 ",
       R"({"code":"pack.tooLarge","detail":null})"},
      {"Content-Type: application/json\r\n" + too_large, false, "HTTP/1.1 413 ",
       "the request body is larger than 1 GiB"},
  };
  for (const auto& c : cases) {
    RawConnection connection("127.0.0.1", port_);
    ASSERT_EQ(connection.connect_error(), 0);
    connection.send_text("POST /_cmd/install_pack HTTP/1.1\r\nHost: " + own_host() + "\r\n" + c.headers + "\r\n");
    if (!c.waits_to_be_asked) {
      connection.send_text(std::string(100'000, 'P'));  // the start of the body, then the sender stops
      connection.finish_sending();
    }
    const std::string answer = connection.read_to_end();
    EXPECT_TRUE(connection.closed_by_peer()) << c.headers;
    EXPECT_TRUE(answer.starts_with(c.answer_start)) << c.headers << answer;
    EXPECT_TRUE(answer.ends_with(c.answer_end)) << c.headers << answer;
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
  }
}

// A carrier whose quiet limit is short: a connection that says nothing, or
// stops in the middle of a head, or says nothing more after an answer, is closed.
TEST_F(CarrierTest, ClosesConnectionsThatStayQuiet) {
  TempDir root;
  CarrierProcess quick(root.path(), {"--port", "0", "--quiet-timeout-ms", "200"});
  const auto line = quick.first_line();
  ASSERT_TRUE(line) << quick.error_output();
  const int port = std::stoi(line->substr(std::string_view("http://127.0.0.1:").size()));
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

  for (const std::string& sent : {std::string(), std::string("GET /_test/taskbar HTTP/1.1\r\n") + host,
                                  "GET /_test/taskbar HTTP/1.1\r\n" + host + "\r\n"}) {
    RawConnection connection("127.0.0.1", port);
    ASSERT_EQ(connection.connect_error(), 0);
    if (!sent.empty()) connection.send_text(sent);
    const std::string answer = connection.read_to_end();
    EXPECT_TRUE(connection.closed_by_peer()) << "the carrier closes, long before the client's own limit: " << sent;
    EXPECT_EQ(answer.starts_with("HTTP/1.1 200"), sent.ends_with("\r\n\r\n")) << answer;
  }
  const auto end = quick.stop(SIGTERM);
  EXPECT_TRUE(end.exited && end.code == 0) << quick.error_output();
}

std::size_t open_descriptors(pid_t pid) {
  const std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd");
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Out of descriptors, the carrier waits for connections to end and then
// accepts again, instead of ending its listener for good.
TEST_F(CarrierTest, KeepsAcceptingAfterRunningOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own checks (of every virtual call, for one) open
  // descriptors, and fail the carrier when there are none: the regular build runs this.
  GTEST_SKIP() << "a sanitizer build cannot run out of descriptors";
#endif
  const pid_t pid = carrier_->pid();
  // Room for a few connections only.
  rlimit before{};
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &before), 0) << std::strerror(errno);
  const rlimit tight{static_cast<rlim_t>(open_descriptors(pid) + 4), before.rlim_max};
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0) << std::strerror(errno);
  {
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int i = 0; i < 24; ++i) {
      crowd.push_back(std::make_unique<RawConnection>("127.0.0.1", port_));
      ASSERT_EQ(crowd.back()->connect_error(), 0);
    }
    ASSERT_TRUE(
        wait_until([&] { return carrier_->error_output().find("Too many open files") != std::string::npos; }, 20s))
        << carrier_->error_output();
  }  // every client leaves, and the descriptors of their connections come free
  const std::string answer =
      exchange("GET /_test/taskbar HTTP/1.1\r\nHost: " + own_host() + "\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(answer.ends_with(R"({"state":"none","percent":0})")) << answer;
  EXPECT_EQ(::prlimit(pid, RLIMIT_NOFILE, &before, nullptr), 0) << std::strerror(errno);
}

// The process's address space in bytes, from its status file.
std::size_t address_space(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// Out of threads (no room left for a thread's stack), the carrier closes the
// connection it cannot serve and goes on, instead of ending.
TEST_F(CarrierTest, ClosesAConnectionItCannotStartAThreadFor) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer build reserves its own memory, which a limit on it would break";
#endif
  const std::string request = "GET /_test/taskbar HTTP/1.1\r\nHost: " + own_host() + "\r\nConnection: close\r\n\r\n";
  ASSERT_TRUE(exchange(request).ends_with(R"({"state":"none","percent":0})"));
  const pid_t pid = carrier_->pid();
  rlimit before{};
  ASSERT_EQ(::prlimit(pid, RLIMIT_AS, nullptr, &before), 0) << std::strerror(errno);
  // Less than one more thread stack.
  const rlimit tight{static_cast<rlim_t>(address_space(pid) + (std::size_t{1} << 20)), before.rlim_max};
  ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &tight, nullptr), 0) << std::strerror(errno);
  {
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int i = 0; i < 8; ++i) {
      crowd.push_back(std::make_unique<RawConnection>("127.0.0.1", port_));
      ASSERT_EQ(crowd.back()->connect_error(), 0);
    }
    ASSERT_TRUE(wait_until(
        [&] { return carrier_->error_output().find("cannot start a connection's thread") != std::string::npos; }, 20s))
        << carrier_->error_output();
    // The last one found no thread: it is closed without an answer.
    EXPECT_EQ(crowd.back()->read_to_end(), "");
    EXPECT_TRUE(crowd.back()->closed_by_peer());
  }
  ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &before, nullptr), 0) << std::strerror(errno);
  EXPECT_TRUE(exchange(request).ends_with(R"({"state":"none","percent":0})"));
}

TEST_F(CarrierTest, ARequestLineWithoutAMethodIsRefused) {
  RawConnection connection("127.0.0.1", port_);
  ASSERT_EQ(connection.connect_error(), 0);
  connection.send_text(" /_test/taskbar HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n");
  const std::string answer = connection.read_to_end();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << answer;
}

// Socket inodes the process holds, from its descriptor table.
std::set<std::string> socket_inodes(pid_t pid) {
  std::set<std::string> inodes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// Local addresses ("0100007F:1F90") of the listening sockets among the inodes.
std::vector<std::string> listening_addresses(const std::string& table, const std::set<std::string>& inodes) {
  std::vector<std::string> addresses;
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "0A" && inodes.contains(inode)) addresses.push_back(local);
  }
  return addresses;
}

TEST_F(CarrierTest, ListensOnLoopbackAddress127001Only) {
  const auto inodes = socket_inodes(carrier_->pid());
  char expected[16];
  std::snprintf(expected, sizeof expected, "0100007F:%04X", port_);
  EXPECT_EQ(listening_addresses("/proc/net/tcp", inodes), std::vector<std::string>{expected});
  EXPECT_TRUE(listening_addresses("/proc/net/tcp6", inodes).empty());

  // Another loopback address reaches the same interface, but not the carrier.
  RawConnection elsewhere("127.0.0.2", port_);
  EXPECT_EQ(elsewhere.connect_error(), ECONNREFUSED);
}

TEST_F(CarrierTest, RefusesBadOptionsAndABusyPort) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--port", "http"}, 2, "--port wants a number"},
      {{"--port", "65536"}, 2, "--port wants a number"},
      {{"--port"}, 2, "--port needs a value"},
      {{"--listen", "0.0.0.0"}, 2, "unknown option --listen"},
      {{"--port", std::to_string(port_)}, 1, "cannot listen on 127.0.0.1:" + std::to_string(port_)},
  };
  for (const auto& c : cases) {
    TempDir root;
    CarrierProcess refused(root.path(), c.args);
    const auto end = refused.wait();
    EXPECT_TRUE(end.exited) << c.args[0];
    EXPECT_EQ(end.code, c.code) << c.args[0];
    EXPECT_EQ(end.output, "") << c.args[0];
    EXPECT_NE(refused.error_output().find(c.error), std::string::npos) << refused.error_output();
  }
}

TEST_F(CarrierTest, SigintEndsItCleanlyToo) {
  const auto end = carrier_->stop(SIGINT);
  EXPECT_TRUE(end.exited && end.code == 0) << carrier_->error_output();
}

}  // namespace
}  // namespace tesk::test
