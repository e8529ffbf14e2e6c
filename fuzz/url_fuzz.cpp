// URLs from outside (manifests, redirects, the page): parse_url, the URL
// policy and the redirect rule. The first line is the URL, the rest a redirect
// reference resolved against it.

#include <array>

#include "core/url_policy.h"
#include "fuzz_support.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [first, reference] = fuzz::split_line(fuzz::text_of(data, size));
  const auto checked = core::check_url_allowed(first);
  const auto parsed = core::parse_url(first);
  fuzz::expect(!checked || parsed, "an allowed URL parses");
  if (!parsed) return 0;
  fuzz::expect(checked.has_value() == core::is_url_allowed(*parsed), "check_url_allowed agrees with is_url_allowed");
  if (checked) {
    fuzz::expect(parsed->scheme == "https" || parsed->scheme == "http", "only http and https are allowed");
    fuzz::expect(parsed->user.empty() && !parsed->password && !parsed->fragment, "no credentials or fragment");
  }
  const auto next = core::resolve_url(*parsed, reference);
  if (!next) return 0;
  const std::array visited{*parsed};
  const auto refused = core::redirect_policy(visited, *next);
  fuzz::expect(refused || core::is_url_allowed(*next), "a followed redirect is an allowed URL");
  return 0;
}
