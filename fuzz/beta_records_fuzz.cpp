// The beta service's answers: the challenge, the grant, and the file URLs its
// manifest names, which may receive the bearer. The first byte picks the reader.

#include "accounts/account.h"
#include "core/ascii.h"
#include "fuzz_support.h"
#include "game/beta/beta.h"

using namespace tesk;

namespace {

constexpr std::string_view kAccountUuid = "0123456789abcdef0123456789abcdef";

// Built on the first call and kept for the life of the process, so later inputs pay nothing for
// it. The account is made up, and its fields only have to satisfy beta_client().
const game::BetaClient& beta_service_client() {
  static const game::BetaClientPtr client = [] {
    accounts::Account account{.name = "Player",
                              .uuid = std::string(kAccountUuid),
                              .refreshToken = "r",
                              .accessToken = "a",
                              .kind = accounts::AccountKind::Microsoft};
    auto made = game::beta_client(account);
    // Without a client the URL reader could not be exercised at all, so a failed setup stops the
    // run instead of passing quietly.
    if (!made) std::abort();
    return *made;
  }();
  return *client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no byte to pick a reader, and size - 1 below would wrap to a huge length.
  if (size == 0) return 0;
  const auto body = fuzz::text_of(data + 1, size - 1);
  // Any byte picks a reader: 7 % 3 = 1 reads the body as a grant. A body the reader refuses is a
  // fine outcome, and only accepted ones are checked.
  switch (data[0] % 3) {
    case 0:
      if (const auto challenge = game::read_challenge(body)) {
        fuzz::expect(!challenge->ticket.empty() && challenge->ticket.size() <= 512, "a ticket holds 1 to 512 bytes");
        fuzz::expect(challenge->serverId.size() == 40 && challenge->expiresInMs > 0, "a sound challenge");
      }
      break;
    case 1:
      if (const auto grant = game::read_grant(body, kAccountUuid)) {
        fuzz::expect(grant->bearer.size() == 64 && grant->expiresInMs >= 1000, "a sound grant");
      }
      break;
    default: {
      const auto& client = beta_service_client();
      if (const auto url = game::check_beta_request_url(client, body)) {
        // The accepted URL is parsed again and compared with the client's base. Both hosts are
        // lowered first, because host names ignore case.
        const auto parsed = core::parse_url(*url);
        fuzz::expect(parsed && parsed->scheme == client.base.scheme &&
                         core::lowered_ascii(parsed->host) == core::lowered_ascii(client.base.host),
                     "the bearer goes only to the service's own origin");
      }
      break;
    }
  }
  return 0;
}
