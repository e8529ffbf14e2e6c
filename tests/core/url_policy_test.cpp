#include "core/url_policy.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tesk::core {
namespace {

struct PolicyCase {
  const char* text;
  const char* expected_error;  // nullptr: allowed

  friend void PrintTo(const PolicyCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class UrlPolicyCheckTest : public testing::TestWithParam<PolicyCase> {};

TEST_P(UrlPolicyCheckTest, AllowsOrRefusesWithTheCallersText) {
  const auto& [text, expected_error] = GetParam();
  const auto result = check_url_allowed(text);
  if (expected_error == nullptr) {
    EXPECT_TRUE(result.has_value()) << result.error();
  } else {
    ASSERT_FALSE(result.has_value()) << result->text;
    EXPECT_EQ(result.error(), std::string(expected_error) + text);
  }
}

constexpr const char* kRefused = "URL is not allowed: ";
constexpr const char* kInvalid = "Invalid URL: ";

INSTANTIATE_TEST_SUITE_P(
    UrlPolicy, UrlPolicyCheckTest,
    testing::Values(
        // credentials
        PolicyCase{"https://user@example.com/", kRefused}, PolicyCase{"https://user:secret@example.com/", kRefused},
        PolicyCase{"https://:secret@example.com/", kRefused}, PolicyCase{"https://user:@example.com/", kRefused},
        // fragments, the bare "#" included; a query alone is fine
        PolicyCase{"https://example.com/a?b=c#frag", kRefused}, PolicyCase{"https://example.com/a#", kRefused},
        PolicyCase{"https://example.com/a?b=c", nullptr}, PolicyCase{"https://example.com/a?b=c&d=%23", nullptr},
        // plain HTTP only to this machine, any port and path
        PolicyCase{"http://127.0.0.1/", nullptr}, PolicyCase{"http://127.0.0.1:39802", nullptr},
        PolicyCase{"http://127.0.0.1:8080/some/path?x=1", nullptr}, PolicyCase{"http://[::1]/", nullptr},
        PolicyCase{"http://[::1]:5000/cb", nullptr}, PolicyCase{"http://localhost/", kRefused},
        PolicyCase{"http://localhost:39802/", kRefused}, PolicyCase{"http://127.0.0.2/", kRefused},
        PolicyCase{"http://192.168.1.10/", kRefused}, PolicyCase{"http://10.0.0.1:8080/", kRefused},
        PolicyCase{"http://example.com/", kRefused}, PolicyCase{"http://user@127.0.0.1/", kRefused},
        // the parser lowers the scheme
        PolicyCase{"HTTPS://example.com/", nullptr}, PolicyCase{"HtTp://127.0.0.1:1/", nullptr},
        PolicyCase{"https://example.com:8443/x", nullptr},
        // other schemes
        PolicyCase{"ws://127.0.0.1/", kRefused}, PolicyCase{"wss://example.com/", kRefused},
        PolicyCase{"ftp://example.com/file", kRefused}, PolicyCase{"file:///etc/passwd", kRefused},
        // no URL at all, or no scheme
        PolicyCase{"not a url", kInvalid}, PolicyCase{"example.com/path", kInvalid}, PolicyCase{"", kInvalid},
        PolicyCase{"https://", kInvalid}));

TEST(UrlPolicyParseTest, ReadsNormalisedParts) {
  const auto v6 = parse_url("HTTP://[0:0:0:0:0:0:0:1]:8080/x");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->scheme, "http");
  EXPECT_EQ(v6->host, "[::1]");
  EXPECT_TRUE(is_url_allowed(*v6));

  const auto creds = parse_url("https://me:pw@example.com/a?q#f");
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->user, "me");
  EXPECT_EQ(creds->password, "pw");
  EXPECT_EQ(creds->fragment, "f");

  const auto empty_fragment = parse_url("https://example.com/#");
  ASSERT_TRUE(empty_fragment);
  EXPECT_EQ(empty_fragment->fragment, "");

  // An empty user and password are no credentials, and the URL sent carries none.
  const auto bare_at = parse_url("https://:@example.com/");
  ASSERT_TRUE(bare_at);
  EXPECT_TRUE(is_url_allowed(*bare_at));
  EXPECT_EQ(bare_at->text, "https://example.com/");
}

TEST(UrlPolicyResolveTest, ResolvesRelativeAndAbsoluteReferences) {
  const auto base = parse_url("http://127.0.0.1:8080/dir/page?x=1");
  ASSERT_TRUE(base);
  struct Case {
    const char* reference;
    const char* resolved;
  };
  for (const auto& [reference, resolved] : std::vector<Case>{
           {"other", "http://127.0.0.1:8080/dir/other"},
           {"/top", "http://127.0.0.1:8080/top"},
           {"../up?y=2", "http://127.0.0.1:8080/up?y=2"},
           {"//127.0.0.1:9/p", "http://127.0.0.1:9/p"},
           {"https://example.com/a", "https://example.com/a"},
       }) {
    const auto url = resolve_url(*base, reference);
    ASSERT_TRUE(url) << reference;
    EXPECT_EQ(url->text, resolved) << reference;
  }
  const auto with_fragment = resolve_url(*base, "next#");
  ASSERT_TRUE(with_fragment);
  EXPECT_FALSE(is_url_allowed(*with_fragment));
}

TEST(UrlPolicyRedirectTest, DecidesEachHop) {
  const auto url = [](const char* text) { return *parse_url(text); };
  const auto https = url("https://example.com/a");
  const auto loopback = url("http://127.0.0.1:1/a");
  struct Case {
    std::vector<ParsedUrl> visited;
    ParsedUrl next;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases{
      {{https}, url("https://example.org/b"), std::nullopt},
      {{loopback}, url("https://example.com/b"), std::nullopt},
      {{loopback}, url("http://[::1]:2/b"), std::nullopt},
      // HTTPS never falls back to plain HTTP, even to a target the policy allows
      {{https}, loopback, "redirect is not allowed"},
      {{loopback, https}, loopback, "redirect is not allowed"},
      {{loopback}, url("http://localhost:1/"), "redirect is not allowed"},
      {{https}, url("https://u:p@example.com/"), "redirect is not allowed"},
      {{https}, url("ftp://example.com/"), "redirect is not allowed"},
      // at most four redirects: the fifth URL visited is the last
      {{https, https, https, https}, https, std::nullopt},
      {{https, https, https, https, https}, https, "too many redirects"},
      {{https, https, https, https, https}, loopback, "too many redirects"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(redirect_policy(cases[i].visited, cases[i].next), cases[i].refusal) << "case " << i;
  }
}

}  // namespace
}  // namespace tesk::core
