/*
 * Looks up SRV records through the C library's resolver. A query sets up its own resolver state,
 * optionally points it at one given server, sends the question and hands the raw answer to
 * parse_srv_answer. Failures come back as short texts, whether from set-up, the lookup or the
 * parsing. An invalid server address shows only when a query is made.
 */
#include "platform/dns_resolver.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <array>
#include <optional>

namespace tesk::platform {
namespace {

// Room for the longest answer a name server can send (over TCP).
constexpr std::size_t kAnswerBytes = 65535;
// The fixed fields of SRV data before the target: priority, weight, port.
constexpr std::size_t kSrvFixedBytes = 6;

// Network order, high byte first: 0x63 0xDD gives 99 * 256 + 221 = 25565.
std::uint16_t read_u16(const unsigned char* bytes) { return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]); }

std::string failure_text(int resolver_error) {
  switch (resolver_error) {
    case HOST_NOT_FOUND:
      return "no such name";
    case NO_DATA:
      return "no SRV records";
    case TRY_AGAIN:
      return "no name server answered";
    case NO_RECOVERY:
      return "the name server refused the query";
    default:
      return "the lookup failed";
  }
}

// One resolver state per query: res_ninit reads the configuration afresh and
// res_nclose frees it, so concurrent queries share nothing.
class ResolverState {
 public:
  ResolverState() { ready_ = ::res_ninit(&state_) == 0; }
  ~ResolverState() {
    // Only a state that res_ninit set up may be closed.
    if (ready_) ::res_nclose(&state_);
  }
  // A copy would close the same resolver resources twice.
  ResolverState(const ResolverState&) = delete;
  ResolverState& operator=(const ResolverState&) = delete;

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] res_state get() { return &state_; }

 private:
  struct __res_state state_ {};
  bool ready_ = false;
};

std::expected<std::vector<SrvRecord>, std::string> parse_srv_answer(const unsigned char* answer, int length) {
  ns_msg message{};
  if (::ns_initparse(answer, length, &message) != 0) return std::unexpected("the answer could not be read");
  std::vector<SrvRecord> records;
  const int count = ns_msg_count(message, ns_s_an);
  for (int index = 0; index < count; ++index) {
    ns_rr record{};
    // A record that cannot be parsed fails the whole answer, while an unusable SRV record below is
    // merely skipped.
    if (::ns_parserr(&message, ns_s_an, index, &record) != 0) return std::unexpected("the answer could not be read");
    // Aliases and other records can share the answer; only SRV data counts.
    if (ns_rr_type(record) != ns_t_srv || ns_rr_class(record) != ns_c_in) continue;
    // Shorter data lacks the three numbers, and the reads at offsets 0, 2 and 4 would run past the
    // record.
    if (ns_rr_rdlen(record) < kSrvFixedBytes) continue;
    const unsigned char* data = ns_rr_rdata(record);
    std::array<char, NS_MAXDNAME> target{};
    // The target may be compressed, pointing back into earlier parts of the message, so dn_expand
    // needs the bounds of the whole message and not just this record.
    if (::dn_expand(ns_msg_base(message), ns_msg_end(message), data + kSrvFixedBytes, target.data(),
                    static_cast<int>(target.size())) < 0)
      continue;  // no target name to read
    records.push_back({read_u16(data), read_u16(data + 2), read_u16(data + 4), std::string(target.data())});
  }
  // Can be empty and still a success, for instance when the answer held only aliases.
  return records;
}

class ResolvDnsResolver final : public DnsResolver {
 public:
  explicit ResolvDnsResolver(std::optional<sockaddr_in> server) : server_(server) {}

  std::expected<std::vector<SrvRecord>, std::string> query_srv(std::string_view name) override {
    // The C interface ends the name at a NUL; never ask for a shorter name.
    if (name.find('\0') != std::string_view::npos) return std::unexpected("the name holds a NUL byte");
    ResolverState state;
    if (!state.ready()) return std::unexpected("the resolver could not be set up");
    // Must follow res_ninit, which fills the server list from the configuration. A count of 1
    // keeps the other configured servers from being asked.
    if (server_) {
      state.get()->nsaddr_list[0] = *server_;
      state.get()->nscount = 1;
    }
    std::vector<unsigned char> answer(kAnswerBytes);
    const std::string query(name);
    const int length =
        ::res_nquery(state.get(), query.c_str(), ns_c_in, ns_t_srv, answer.data(), static_cast<int>(answer.size()));
    // The reason is kept in this query's own state, so another thread's lookup cannot overwrite
    // it.
    if (length < 0) return std::unexpected(failure_text(state.get()->res_h_errno));
    // The reported length can exceed the buffer when an answer was cut, so it is capped to the
    // bytes really there.
    return parse_srv_answer(answer.data(), std::min(length, static_cast<int>(answer.size())));
  }

 private:
  std::optional<sockaddr_in> server_;
};

// Lets make_dns_resolver return a usable object for a bad address too; callers get the error from
// query_srv and need no null check.
class UnusableDnsResolver final : public DnsResolver {
 public:
  std::expected<std::vector<SrvRecord>, std::string> query_srv(std::string_view) override {
    return std::unexpected("the name server address is not valid");
  }
};

}  // namespace

std::unique_ptr<DnsResolver> make_system_dns_resolver() { return std::make_unique<ResolvDnsResolver>(std::nullopt); }

std::unique_ptr<DnsResolver> make_dns_resolver(NameServer server) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port);
  // inet_pton answers 1 only for a full dotted address, so "localhost" or "127.1" ends up here.
  if (::inet_pton(AF_INET, server.ipv4.c_str(), &address.sin_addr) != 1) return std::make_unique<UnusableDnsResolver>();
  return std::make_unique<ResolvDnsResolver>(address);
}

}  // namespace tesk::platform
