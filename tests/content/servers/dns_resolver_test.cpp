// The system resolver against a real name server on 127.0.0.1: a small UDP
// server that answers from a table, so the query, the answer parsing and the
// SRV choice run end to end without the network.

#include "platform/dns_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "content/servers/servers.h"

namespace tesk::content::servers {
namespace {

constexpr std::uint16_t kTypeCname = 5;
constexpr std::uint16_t kTypeSrv = 33;
constexpr std::uint8_t kNameError = 3;  // NXDOMAIN

// Holds only what differs between answers. The owner name, class and time to live are the same for
// each record and are added by answer_for.
struct FakeRecord {
  std::uint16_t type = kTypeSrv;
  std::string data;  // the record's data, wire form
};

// Network byte order, high byte first: 0x8580 goes out as 85 80.
void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}

// Each label is preceded by its length and a zero byte ends the name: "mc.test" becomes 02 "mc" 04
// "test" 00. A trailing dot leaves nothing after it, so "ten.mc.test." gives the same bytes as
// without it. An empty string gives the lone zero byte, the root name.
std::string wire_name(std::string_view dotted) {
  std::string out;
  while (!dotted.empty()) {
    const auto dot = dotted.find('.');
    const std::string_view label = dotted.substr(0, dot);
    out += static_cast<char>(label.size());
    out += label;
    dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
  }
  out += '\0';
  return out;
}

// Three 16-bit numbers, then the target, which is written in full without compression. Port 25570
// becomes 63 E2.
FakeRecord srv(std::uint16_t priority, std::uint16_t weight, std::uint16_t port, std::string_view target) {
  std::string data;
  put16(data, priority);
  put16(data, weight);
  put16(data, port);
  data += wire_name(target);
  return {kTypeSrv, data};
}

FakeRecord cname(std::string_view target) { return {kTypeCname, wire_name(target)}; }

// A name server on 127.0.0.1 that knows the names of its table and answers
// NXDOMAIN for every other name.
class FakeNameServer {
 public:
  // Binding to port 0 lets the system choose a free port, and getsockname reads it back for
  // port(). The thread starts last because serve() uses the socket at once.
  explicit FakeNameServer(std::map<std::string, std::vector<FakeRecord>> zone) : zone_(std::move(zone)) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "the fake name server could not bind";
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the thread must have ended before the socket is closed, or it could poll a
  // descriptor that is closed or already reused. The join takes about one poll timeout at most
  // when no query is coming in.
  ~FakeNameServer() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  FakeNameServer(const FakeNameServer&) = delete;
  FakeNameServer& operator=(const FakeNameServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Returns a copy made under the lock, since the server thread may be appending meanwhile. Names
  // are in order of arrival, and a query sent twice is listed twice.
  [[nodiscard]] std::vector<std::string> questions() const {
    const std::scoped_lock lock(mutex_);
    return questions_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd poll_entry{socket_, POLLIN, 0};
      // The 50 ms timeout is what lets the loop notice stop_ when no packet arrives.
      if (::poll(&poll_entry, 1, 50) <= 0) continue;
      char buffer[512];
      sockaddr_in peer{};
      socklen_t peer_length = sizeof peer;
      const auto got = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &peer_length);
      // A DNS header is 12 bytes. The test also catches the -1 of a failed receive.
      if (got < 12) continue;
      const std::string answer = answer_for(std::string(buffer, static_cast<std::size_t>(got)));
      if (answer.empty()) continue;
      (void)::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&peer), peer_length);
    }
  }

  // Builds the whole reply, or returns an empty string when the question is cut short, in which
  // case serve() sends nothing.
  std::string answer_for(const std::string& query) {
    // The question: labels from offset 12, then its type and class.
    std::string name;
    std::size_t at = 12;
    // For "mc.test" the offset goes from 12 to 15 to 20, where the zero byte ends the name.
    while (at < query.size() && query[at] != 0) {
      const auto length = static_cast<unsigned char>(query[at]);
      if (!name.empty()) name += '.';
      name += query.substr(at + 1, length);
      at += 1 + length;
    }
    // Skips the zero byte, two bytes of type and two of class: 20 + 5 = 25 for "mc.test".
    const std::size_t question_end = at + 5;
    if (question_end > query.size()) return {};
    {
      const std::scoped_lock lock(mutex_);
      // Recorded before the lookup, so names outside the table are seen too.
      questions_.push_back(name);
    }
    const auto found = zone_.find(name);
    std::string out = query.substr(0, 2);                          // the query's id
    // An unknown name turns the flags into 0x8583, with the error code in the low four bits.
    put16(out, 0x8580 | (found == zone_.end() ? kNameError : 0));  // answer, authoritative, recursion
    put16(out, 1);
    // The four counts are questions, answers, authority and additional records.
    put16(out, found == zone_.end() ? 0 : static_cast<std::uint16_t>(found->second.size()));
    put16(out, 0);
    put16(out, 0);
    // The question is repeated straight after the 12-byte header; the name pointer in each answer
    // depends on it being there.
    out += query.substr(12, question_end - 12);
    if (found == zone_.end()) return out;
    for (const auto& record : found->second) {
      // The two top bits mark a compression pointer and the rest is the offset, 0x0C = 12.
      put16(out, 0xC00C);  // the question's name
      put16(out, record.type);
      put16(out, 1);  // class IN
      put16(out, 0);
      put16(out, 60);  // time to live
      put16(out, static_cast<std::uint16_t>(record.data.size()));
      out += record.data;
    }
    return out;
  }

  std::map<std::string, std::vector<FakeRecord>> zone_;
  int socket_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  // Guards questions_ alone. The table is not changed once the thread runs, so it is read without
  // a lock.
  mutable std::mutex mutex_;
  std::vector<std::string> questions_;
  std::thread thread_;
};

TEST(DnsResolverTest, ReadsSrvRecordsInAnswerOrderAndSkipsOtherTypes) {
  // The alias comes first, and priority 10 stands before 5, so a resolver that stopped at a
  // foreign type or sorted by priority would fail here.
  FakeNameServer server({{"_minecraft._tcp.mc.test",
                          {cname("alias.test"), srv(10, 5, 25570, "ten.mc.test"), srv(5, 7, 25571, "five.mc.test")}}});
  const auto resolver = platform::make_dns_resolver({"127.0.0.1", server.port()});

  const auto records = resolver->query_srv("_minecraft._tcp.mc.test");
  ASSERT_TRUE(records.has_value()) << records.error();
  EXPECT_EQ(*records, (std::vector<platform::SrvRecord>{{10, 5, 25570, "ten.mc.test"}, {5, 7, 25571, "five.mc.test"}}));
  EXPECT_EQ(server.questions(), std::vector<std::string>{"_minecraft._tcp.mc.test"});
}

TEST(DnsResolverTest, AnUnknownNameIsAFailure) {
  FakeNameServer server({});
  const auto resolver = platform::make_dns_resolver({"127.0.0.1", server.port()});
  const auto records = resolver->query_srv("_minecraft._tcp.nowhere.test");
  ASSERT_FALSE(records.has_value());
  EXPECT_EQ(records.error(), "no such name");
}

TEST(DnsResolverTest, ANameWithANulByteIsNeverAsked) {
  FakeNameServer server({});
  const auto resolver = platform::make_dns_resolver({"127.0.0.1", server.port()});
  // The explicit length of 19 keeps the zero byte and the "b" after it; without it the string
  // would end at "a" and be an ordinary name.
  EXPECT_FALSE(resolver->query_srv(std::string("_minecraft._tcp.a\0b", 19)).has_value());
  // This is the telling check: the empty table would make a query that was sent fail as well.
  EXPECT_TRUE(server.questions().empty());
}

TEST(DnsResolverTest, ResolveServerJoinsThePreferredTargetOrFallsBack) {
  // The lower priority number wins, so five.mc.test is chosen although it is listed second. An SRV
  // record whose target is the root name offers no host, so dot.test falls back to its own name
  // and port 25565, just as a failed lookup does.
  FakeNameServer server(
      {{"_minecraft._tcp.mc.test", {srv(10, 0, 25570, "ten.mc.test."), srv(5, 0, 25571, "five.mc.test")}},
       {"_minecraft._tcp.dot.test", {srv(0, 0, 25572, "")}}});
  const auto resolver = platform::make_dns_resolver({"127.0.0.1", server.port()});
  EXPECT_EQ(resolve_server("mc.test", *resolver), (ResolvedServer{"five.mc.test", 25571}));
  EXPECT_EQ(resolve_server("dot.test", *resolver), (ResolvedServer{"dot.test", 25565}));
  EXPECT_EQ(resolve_server("gone.test", *resolver), (ResolvedServer{"gone.test", 25565}));
}

}  // namespace
}  // namespace tesk::content::servers
