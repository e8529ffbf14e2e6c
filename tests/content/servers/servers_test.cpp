/*
 * Checks how a typed Minecraft server address is cleaned, split into host and port, recognised as
 * an IP address and resolved to an endpoint, plus the varint encoding of numbers. The tests loop
 * over tables of inputs and expected results. Those for resolution use a fake DNS resolver, so
 * they check both the endpoint and which SRV names were asked for. The steps build on one another:
 * a host that parses without a port and is not an IP address goes on to an SRV lookup.
 */
#include "content/servers/servers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesk::content::servers {
namespace {

using platform::SrvRecord;

// Answers every SRV question from a table and remembers what was asked.
class TableResolver final : public platform::DnsResolver {
 public:
  explicit TableResolver(std::expected<std::vector<SrvRecord>, std::string> answer) : answer_(std::move(answer)) {}
  std::expected<std::vector<SrvRecord>, std::string> query_srv(std::string_view name) override {
    // The name is noted before the stored answer goes back, so a failed lookup is recorded too and
    // can be told from no lookup at all.
    asked.emplace_back(name);
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  std::expected<std::vector<SrvRecord>, std::string> answer_;
};

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CheckServerAddressTest, CleansOrRefuses) {
  struct Case {
    std::string address;
    std::optional<std::string> cleaned;  // nothing: "server.badAddress"
  };
  // The limit counts UTF-8 bytes, not characters: 255 pass and 256 do not. With two dots added
  // this host is exactly 255 bytes long and comes back without them.
  const std::string host_253 = repeat("a", 253);
  // An unbracketed host may not have port 0, while a bracketed one may. Unbracketed text with
  // several colons has no port part and passes unchanged, even a:b:c. A plus sign before the port
  // survives cleaning, so parsing has to accept it as well.
  const Case cases[] = {
      {"  play.example.org  ", "play.example.org"},
      {"play.example.org...", "play.example.org"},
      {"\u00A0\u3000play.example.org.\t\n", "play.example.org"},
      {"play.example.org:25570", "play.example.org:25570"},
      {"play.example.org:+25570", "play.example.org:+25570"},
      {"[2001:db8::1]:25565", "[2001:db8::1]:25565"},
      {"[::1]:0", "[::1]:0"},
      {"2001:db8::1", "2001:db8::1"},
      {"a:b:c", "a:b:c"},
      {":25565", ":25565"},
      {host_253 + "..", host_253},
      {repeat("a", 255), repeat("a", 255)},
      {repeat("\u00E9", 127) + "a", repeat("\u00E9", 127) + "a"},  // 255 bytes
      {repeat("a", 256), std::nullopt},
      {repeat("\u00E9", 128), std::nullopt},  // 128 characters, 256 bytes
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"...", std::nullopt},
      {"play example.org", std::nullopt},
      {"play\texample.org", std::nullopt},
      {"play\u2028example.org", std::nullopt},
      {"play\u0085example.org", std::nullopt},
      {std::string("play\0example.org", 16), std::nullopt},
      {"play\x01.org", std::nullopt},
      {"play\x7F.org", std::nullopt},
      {"play\u009F.org", std::nullopt},
      {"play.\u202Egro.example", std::nullopt},
      {"play\u202A.org", std::nullopt},
      {"play\u2066.org", std::nullopt},
      {"play\u2069.org", std::nullopt},
      {"steve@play.example.org", std::nullopt},
      {"play.example.org/path", std::nullopt},
      {"play.example.org\\x", std::nullopt},
      {"play.example.org?x=1", std::nullopt},
      {"play.example.org#top", std::nullopt},
      {"play.example.org:", std::nullopt},
      {"play.example.org:0", std::nullopt},
      {"play.example.org:65536", std::nullopt},
      {"play.example.org:-1", std::nullopt},
      {"play.example.org:+", std::nullopt},
      {"play.example.org:25a", std::nullopt},
      {"[::1]x", std::nullopt},
      {"[::1", std::nullopt},
      {"[::1]:", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = check_server_address(c.address);
    if (c.cleaned) {
      ASSERT_TRUE(result.has_value()) << c.address;
      EXPECT_EQ(*result, *c.cleaned) << c.address;
    } else {
      // The dereference in the message runs only when the assertion fails, which is when a value
      // exists.
      ASSERT_FALSE(result.has_value()) << c.address << " -> " << *result;
      EXPECT_EQ(result.error(), core::error_key("server.badAddress")) << c.address;
    }
  }
}

TEST(ParseHostPortTest, SplitsHostAndPort) {
  struct Case {
    std::string address;
    // An empty optional means the address was refused; a HostPort with an empty port means it is
    // fine but names no port.
    std::optional<HostPort> parsed;
  };
  // One plus sign and leading zeros are allowed, so +0025570 gives 25570, but a second plus or a
  // space is refused. Without brackets, more than one colon makes the whole text the host:
  // fe80::1:25565 has no port. What stands in brackets is not checked here, so [not-ipv6]:7 splits
  // too.
  const Case cases[] = {
      {"mc.example.org", HostPort{"mc.example.org", std::nullopt}},
      {"mc.example.org:25570", HostPort{"mc.example.org", 25570}},
      {"mc.example.org:+0025570", HostPort{"mc.example.org", 25570}},
      {"mc.example.org:65535", HostPort{"mc.example.org", 65535}},
      {":1", HostPort{"", 1}},
      {"::1", HostPort{"::1", std::nullopt}},
      {"fe80::1:25565", HostPort{"fe80::1:25565", std::nullopt}},
      {"[::1]", HostPort{"::1", std::nullopt}},
      {"[]", HostPort{"", std::nullopt}},
      {"[not-ipv6]:7", HostPort{"not-ipv6", 7}},
      {"[::1]:0", HostPort{"::1", 0}},
      {"[::1]:99999", std::nullopt},
      {"[::1]7", std::nullopt},
      {"mc.example.org:0", std::nullopt},
      {"mc.example.org:", std::nullopt},
      {"mc.example.org:++1", std::nullopt},
      {"mc.example.org: 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_host_port(c.address), c.parsed) << c.address;
}

TEST(IsIpAddressTextTest, KnowsTheStandardForms) {
  // The double colon stands for at least one group, so seven written groups may go with it and
  // eight may not. A dotted IPv4 tail counts as two groups: six before it make eight, seven make
  // nine and fail in the list below.
  const std::string_view addresses[] = {
      "0.0.0.0",
      "10.0.0.1",
      "255.255.255.255",
      "::",
      "::1",
      "1::",
      "2001:db8::1",
      "1:2:3:4:5:6:7:8",
      "1:2:3:4:5:6:7::",
      "::2:3:4:5:6:7:8",
      "::ffff:192.0.2.1",
      "1:2:3:4:5:6:192.0.2.1",
      "ABCD:ef01::",
  };
  // These near misses matter because resolution treats such text as a host name.
  const std::string_view names[] = {
      "",
      "010.0.0.1",
      "256.0.0.1",
      "1.2.3",
      "1.2.3.4.",
      "1..2.3",
      "1234.1.1.1",
      "a:b:c",
      "1:2:3:4:5:6:7:8:9",
      "::1:2:3:4:5:6:7:8",
      "1::2::3",
      ":1",
      "1:",
      "12345::",
      "fe80::1%eth0",
      "[::1]",
      "::ffff:1.2.3",
      "1:2:3:4:5:6:7:1.2.3.4",
      "localhost",
      "g::1",
  };
  for (const auto address : addresses) EXPECT_TRUE(is_ip_address_text(address)) << address;
  for (const auto name : names) EXPECT_FALSE(is_ip_address_text(name)) << name;
}

TEST(ResolveServerTest, WrittenPortsAndIpAddressesNeedNoLookup) {
  struct Case {
    std::string address;
    ResolvedServer resolved;
  };
  // Without a port the result gets 25565; a bracketed port 0 is kept and does not turn into that
  // default.
  const Case cases[] = {
      {"mc.example.org:25570", {"mc.example.org", 25570}},
      {"10.0.0.1", {"10.0.0.1", 25565}},
      {"10.0.0.1:1", {"10.0.0.1", 1}},
      {"2001:db8::1", {"2001:db8::1", 25565}},
      {"[2001:db8::1]:1234", {"2001:db8::1", 1234}},
      {"[::1]:0", {"::1", 0}},
  };
  for (const auto& c : cases) {
    // An SRV record exists for every name; none of these may look at it.
    TableResolver resolver(std::vector<SrvRecord>{{0, 0, 4000, "elsewhere.example.org"}});
    const auto resolved = resolve_server(c.address, resolver);
    ASSERT_TRUE(resolved.has_value()) << c.address;
    EXPECT_EQ(*resolved, c.resolved) << c.address;
    EXPECT_TRUE(resolver.asked.empty()) << c.address;
  }
}

TEST(ResolveServerTest, NamesWithoutPortTakeThePreferredSrvRecord) {
  struct Case {
    std::string_view what;
    std::expected<std::vector<SrvRecord>, std::string> answer;
    ResolvedServer resolved;
  };
  // The record is picked first and judged afterwards. If the one with priority 1 has a lone dot or
  // port 0, the usable one with priority 2 is not tried, and the result is the asked host with
  // port 25565. Of the two records with priority 5 the first listed wins, although the other has
  // weight 99.
  const Case cases[] = {
      {"lowest priority, first among equals, weight ignored",
       std::vector<SrvRecord>{{10, 90, 1001, "ten.example.org."},
                              {5, 1, 1002, "first-five.example.org."},
                              {5, 99, 1003, "second-five.example.org."}},
       {"first-five.example.org", 1002}},
      {"trailing dots go", std::vector<SrvRecord>{{0, 0, 1004, "node.example.org.."}}, {"node.example.org", 1004}},
      {"a kept lone dot means the host itself",
       std::vector<SrvRecord>{{1, 0, 1005, "."}, {2, 0, 1006, "usable.example.org"}},
       {"mc.example.org", 25565}},
      {"a kept port 0 means the host itself",
       std::vector<SrvRecord>{{1, 0, 0, "zero.example.org"}, {2, 0, 1007, "usable.example.org"}},
       {"mc.example.org", 25565}},
      {"no records", std::vector<SrvRecord>{}, {"mc.example.org", 25565}},
      {"lookup failed", std::unexpected(std::string("no such name")), {"mc.example.org", 25565}},
  };
  for (const auto& c : cases) {
    TableResolver resolver(c.answer);
    const auto resolved = resolve_server("mc.example.org", resolver);
    ASSERT_TRUE(resolved.has_value()) << c.what;
    EXPECT_EQ(*resolved, c.resolved) << c.what;
    EXPECT_EQ(resolver.asked, std::vector<std::string>{"_minecraft._tcp.mc.example.org"}) << c.what;
  }
}

TEST(ResolveServerTest, TextThatIsNoIpAddressIsLookedUpAsAName) {
  for (const std::string_view address : {"a:b:c", "010.0.0.1"}) {
    TableResolver resolver(std::vector<SrvRecord>{{0, 0, 1008, "srv.example.org"}});
    EXPECT_EQ(resolve_server(address, resolver), (ResolvedServer{"srv.example.org", 1008})) << address;
    EXPECT_EQ(resolver.asked, std::vector<std::string>{"_minecraft._tcp." + std::string(address)});
  }
}

TEST(ResolveServerTest, AnAddressThatDoesNotParseIsRefusedWithoutLookup) {
  for (const std::string_view address : {"mc.example.org:", "mc.example.org:0", "[::1", "[::1]x"}) {
    TableResolver resolver(std::vector<SrvRecord>{});
    EXPECT_EQ(resolve_server(address, resolver), std::unexpected(core::error_key("server.badAddress"))) << address;
    EXPECT_TRUE(resolver.asked.empty()) << address;
  }
}

TEST(WriteVarintTest, SevenBitsABytePlusContinuation) {
  // 25565 shows the layout, lowest bits first: the low seven bits 0x5D become 0xDD with the
  // continuation bit, the next seven 0x47 become 0xC7, and the remaining 1 ends the number. Zero
  // is built by count because a plain literal would stop at the zero byte and give an empty
  // string.
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0, std::string(1, '\0')},
      {1, "\x01"},
      {127, "\x7F"},
      {128, "\x80\x01"},
      {300, "\xAC\x02"},
      {25565, "\xDD\xC7\x01"},
      {0xFFFFFFFF, "\xFF\xFF\xFF\xFF\x0F"},
  };
  for (const auto& [value, bytes] : cases) {
    // Existing text shows that the bytes are appended and nothing is overwritten.
    std::string buffer = "x";
    write_varint(buffer, value);
    EXPECT_EQ(buffer, "x" + bytes) << value;
  }
}

}  // namespace
}  // namespace tesk::content::servers
