/*
 * Tests the client side of the Minecraft status ping, from parsing the JSON answer to a full
 * exchange over a loopback socket. The parser tests feed in text or bytes directly. The ping tests
 * start a RawServer, whose thread runs a script per connection, and compare what ping_server
 * returns for its address. status_packet builds a packet's content and framed puts the length
 * before it, so a well-formed answer on the wire needs both. Locals that a script captures by
 * reference must be declared before the server, whose destructor joins the thread.
 */
#include "content/servers/status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "content/servers/servers.h"
#include "platform/loopback_socket.h"

namespace tesk::content::servers {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Yields packet id, text length and text, without the outer frame length. An id other than 0 makes
// a packet that is no status answer.
std::string status_packet(std::string_view text, std::uint32_t id = 0) {
  std::string packet;
  write_varint(packet, id);
  write_varint(packet, static_cast<std::uint32_t>(text.size()));
  return packet + std::string(text);
}

ServerStatus parsed(std::string_view text) { return parse_server_status(json::parse(text)); }

TEST(StatusParseTest, FieldsOfTheAnswer) {
  const std::string png = "data:image/png;base64,iVBORw0KGgo=";
  const auto status = parsed(R"({"version":{"name":"1.8.9","protocol":47},"players":{"max":20,"online":-1},
      "description":{"text":"A","color":"red","bold":true,"italic":false,"extra":[{"text":"B"}]},"favicon":")" +
                             png + R"("})");
  // The count of -1 is dropped while the maximum stays. Colour and bold become codes before the
  // text, the false italic adds none, and the extra part B follows without repeating them.
  EXPECT_EQ(status, (ServerStatus{true, std::nullopt, std::nullopt, 20, "1.8.9", "§c§lAB", png}));
  // Counts must be integers from 0 to the largest signed 64-bit value: 12.0, a string and
  // 9223372036854775808 leave the field empty, while 0 is kept. Neither #ff0000 nor the
  // capitalised Red adds a colour code, and entries such as null or 3 in extra are skipped.
  const struct {
    const char* json;
    ServerStatus expected;
  } cases[] = {
      {"[1,2]", {true, {}, {}, {}, "", "", {}}},
      {R"("text")", {true, {}, {}, {}, "", "", {}}},
      {R"({"players":{"online":12.0,"max":"20"}})", {true, {}, {}, {}, "", "", {}}},
      {R"({"players":{"online":9223372036854775807,"max":9223372036854775808}})",
       {true, {}, 9223372036854775807, {}, "", "", {}}},
      {R"({"players":[],"version":{"name":5}})", {true, {}, {}, {}, "", "", {}}},
      {R"({"players":{"online":0,"max":-9223372036854775808}})", {true, {}, 0, {}, "", "", {}}},
      {R"({"description":"§6plain § kept"})", {true, {}, {}, {}, "", "§6plain § kept", {}}},
      {R"({"description":{"color":"#ff0000","text":"x","translate":"t","extra":[null,true,3,"y"]}})",
       {true, {}, {}, {}, "", "xy", {}}},
      {R"({"description":{"color":"Red","obfuscated":true,"strikethrough":true,"underlined":true,"text":{"text":"z"}}})",
       {true, {}, {}, {}, "", "§n§m§kz", {}}},
      {R"({"favicon":"data:image/jpeg;base64,AAAAAAAAAAAA"})", {true, {}, {}, {}, "", "", {}}},
      {R"({"favicon":"data:image/png;base64,"})", {true, {}, {}, {}, "", "", "data:image/png;base64,"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.json), c.expected) << c.json;
  // Overlong text is cut, to 64 and 400 characters, but a favicon is dropped whole: 22 characters
  // of prefix and 199978 of data make 200000, which is already too many.
  EXPECT_EQ(parsed(R"({"version":{"name":")" + std::string(70, 'v') + R"("}})").version, std::string(64, 'v'));
  EXPECT_EQ(parsed(R"({"description":")" + std::string(500, 'm') + R"("})").motd, std::string(400, 'm'));
  EXPECT_FALSE(
      parsed(R"({"favicon":")" + std::string("data:image/png;base64,") + std::string(199'978, 'A') + R"("})").favicon);
}

TEST(StatusParseTest, StatusPacketsThatAreNoAnswer) {
  // Nesting of 128 levels is accepted and 129 refused; brackets inside a JSON string, as in the
  // long description below, do not count.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::string deepest_allowed = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(read_status_packet(status_packet("{}")));
  EXPECT_TRUE(read_status_packet(status_packet(deepest_allowed)));
  EXPECT_TRUE(read_status_packet(status_packet(
      R"({"description":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})")));
  EXPECT_FALSE(read_status_packet(status_packet(deep)));
  EXPECT_FALSE(read_status_packet(status_packet("{}", 1)));
  EXPECT_FALSE(read_status_packet(status_packet("{,}")));
  // The explicit size is needed because a literal that begins with a zero byte would otherwise
  // make an empty string. Here 5 bytes are announced and 2 follow.
  EXPECT_FALSE(read_status_packet(std::string("\x00\x05{}", 4)));                  // string longer than the packet
  EXPECT_FALSE(read_status_packet(std::string("\x00\xFF\xFF\xFF\xFF\x0F{}", 8)));  // negative length
  EXPECT_FALSE(read_status_packet(std::string("\x00\x80\x80\x80\x80\x80", 6)));    // six-byte VarInt
  EXPECT_FALSE(read_status_packet(""));
  // Bytes after the string are ignored.
  EXPECT_TRUE(read_status_packet(status_packet("{}") + "tail"));
}

TEST(VarIntTest, ReadsWhatWriteVarintWrites) {
  // 0x40000 encodes as 80 80 10: its two low groups are all zero bits and must still be marked as
  // continued.
  for (const std::uint32_t value : {0u, 1u, 127u, 128u, 300u, 0x40000u, 0xFFFFFFFFu}) {
    std::string bytes;
    write_varint(bytes, value);
    const auto read = read_varint(bytes + "x");
    ASSERT_TRUE(read) << value;
    EXPECT_EQ(read->value, value);
    EXPECT_EQ(read->length, bytes.size());
  }
  EXPECT_FALSE(read_varint("\x80"));
  // The frame length 9 covers the id byte and eight bytes of payload, but not itself.
  EXPECT_EQ(write_packet(1, std::string(8, '\0')), std::string("\x09\x01", 2) + std::string(8, '\0'));
}

// A server on 127.0.0.1 that answers each connection with a script of its own.
class RawServer {
 public:
  using Script = std::function<void(platform::StreamSocket&)>;
  // Port 0 lets the system choose a free port, which address() reads back. The thread starts in
  // the body, once listener and script are ready, and serves one connection at a time.
  explicit RawServer(Script script) : listener_(*platform::LoopbackListener::open(0)), script_(std::move(script)) {
    thread_ = std::thread([this] {
      while (auto socket = listener_.accept()) {
        ++connections;
        script_(*socket);
      }
    });
  }
  ~RawServer() {
    // Shutting the listener down ends the accept loop; joining first would leave the thread
    // blocked there. A script that is still running has to end before join returns.
    listener_.shutdown();
    thread_.join();
  }
  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(listener_.port()); }
  std::atomic<int> connections{0};

 private:
  platform::LoopbackListener listener_;
  Script script_;
  std::thread thread_;
};

// Reads what the client sends up to and including the status request.
std::string read_request(platform::StreamSocket& socket) {
  std::string got;
  char buffer[512];
  // The status request is a frame of length 1 holding id 0. Searching all bytes read so far finds
  // it even when it arrives in pieces, and a closed or failed socket ends the wait.
  while (got.find(std::string("\x01\x00", 2)) == std::string::npos) {
    const auto read = socket.read_some(buffer);
    if (!read || *read == 0) break;
    got.append(buffer, *read);
  }
  return got;
}

std::string framed(std::string_view body) {
  std::string out;
  write_varint(out, static_cast<std::uint32_t>(body.size()));
  return out + std::string(body);
}

void answer(platform::StreamSocket& socket, const std::string& body) {
  read_request(socket);
  (void)socket.write_all(framed(body));
}

const PingLimits kShort{1000ms, 1000ms, 2000ms};

TEST(PingTest, AnswersTheStatusWithThePongsLatency) {
  std::string request;
  RawServer server([&](platform::StreamSocket& socket) {
    request = read_request(socket);
    (void)socket.write_all(framed(status_packet(R"({"players":{"online":3,"max":10}})")));
    char ping[10];
    std::size_t got = 0;
    while (got < sizeof ping) got += socket.read_some({ping + got, sizeof ping - got}).value_or(sizeof ping);
    // Puts a floor under the round trip, so the check for 30 ms fails if the far shorter loopback
    // connect time is reported instead.
    std::this_thread::sleep_for(30ms);
    (void)socket.write_all(std::string(ping, sizeof ping));
  });
  const auto status = ping_server(server.address());
  EXPECT_TRUE(status.online);
  EXPECT_EQ(status.players, 3);
  EXPECT_EQ(status.max, 10);
  ASSERT_TRUE(status.latencyMs);
  EXPECT_GE(*status.latencyMs, 30u);
  const std::string port = server.address().substr(10);
  const auto port_number = static_cast<std::uint16_t>(std::stoi(port));
  // 0x2F is 47 as a varint. The host length 0x09 sits in a literal of its own, since the hex
  // escape would otherwise swallow the digits of the address after it. The port follows high byte
  // first, then 1 for the status state.
  std::string handshake = "\x2F";
  handshake +=
      "\x09"
      "127.0.0.1";
  handshake += {static_cast<char>(port_number >> 8), static_cast<char>(port_number & 0xFF), '\x01'};
  EXPECT_EQ(request, write_packet(0, handshake) + std::string("\x01\x00", 2));
}

TEST(PingTest, WithoutAPongTheLatencyIsTheConnectTime) {
  for (const std::string& after : {std::string(), framed(std::string("\x01\x00\x00\x00", 4))}) {
    RawServer server([&](platform::StreamSocket& socket) {
      answer(socket, status_packet("{}"));
      if (!after.empty()) (void)socket.write_all(after);  // a pong of length 4 is not waited for
      socket.shutdown();
    });
    const auto status = ping_server(server.address(), kShort);
    EXPECT_TRUE(status.online);
    // Tests that a value is present, not that it is above zero: a loopback connect can take less
    // than a millisecond.
    EXPECT_TRUE(status.latencyMs);
  }
}

TEST(PingTest, BrokenAnswersAreOffline) {
  const ServerStatus offline;
  std::string too_long;
  write_varint(too_long, kMaxStatusAnswer + 1);
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // In order: wrong packet id, invalid JSON, a string longer than its packet, a frame over the
  // size limit, nesting that is too deep, and a frame length whose fifth byte still asks for more.
  const std::string answers[] = {framed(status_packet("{}", 1)),       framed(status_packet("{oops")),
                                 framed(std::string("\x00\x7F{}", 4)), too_long,
                                 framed(status_packet(deep)),          std::string("\x80\x80\x80\x80\x80", 5)};
  for (const auto& bytes : answers) {
    RawServer server([&](platform::StreamSocket& socket) {
      read_request(socket);
      (void)socket.write_all(bytes);
      socket.shutdown();
    });
    EXPECT_EQ(ping_server(server.address(), kShort), offline) << json(bytes.substr(0, 20)).dump();
  }
  EXPECT_EQ(ping_server("bad address@"), offline);
  // A port where nobody listens: the listener is gone once its server is.
  std::string closed;
  {
    closed = RawServer([](platform::StreamSocket&) {}).address();
  }
  EXPECT_EQ(ping_server(closed, kShort), offline);
}

TEST(PingTest, ADripFeedEndsAtTheAttemptsDeadline) {
  std::atomic<bool> stop{false};
  // write_all yields an error or nothing, so the loop goes on while writes succeed and ends when
  // one fails or stop is set.
  RawServer server([&](platform::StreamSocket& socket) {
    read_request(socket);
    (void)socket.write_all(std::string("\x7F", 1));  // 127 bytes announced
    // Each byte comes well within the per-read limit.
    while (!stop && !socket.write_all(" ")) std::this_thread::sleep_for(200ms);
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(ping_server(server.address(), {1000ms, 1000ms, 1500ms}).online);
  // 127 bytes at this pace would take 25 s; the deadline stops it long before.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  // Must come before the server is destroyed, because its join waits for the script. The checks
  // above are EXPECT and not ASSERT, so a failure still reaches this line.
  stop = true;
}

}  // namespace
}  // namespace tesk::content::servers
