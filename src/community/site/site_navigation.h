#pragma once
// The site window's rules: where it opens, what its page finds as
// `__teskLauncher`, and which navigations it lets through. The site ends its
// work by sending the window to "/account/launcher/" on its own origin with
// the outcome in the query; that navigation never loads.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "capes/online.h"
#include "core/site_window.h"
#include "core/url_policy.h"

namespace tesk::community {

inline constexpr std::string_view kSiteWindowLabel = "site-login";

// What the site reported.
struct SiteLinkCode {
  std::string code;  // 12 ASCII letters and digits, as the site gave them
};
struct SiteUnlinked {};
struct SiteError {
  std::string code;  // ASCII letters, digits and "_", at most 48
};
using SiteResult = std::variant<SiteLinkCode, SiteUnlinked, SiteError>;

struct SiteNavigation {
  core::NavigationVerdict verdict = core::NavigationVerdict::Allow;
  std::optional<SiteResult> report{};
};

// TESK_SITE_URL, else the web site of the build's settings, without trailing "/". Deliberately
// not put through the URL policy: tests point it at a loopback site.
[[nodiscard]] std::string site_base_text();

// The decision for one address the window is about to load.
[[nodiscard]] SiteNavigation site_navigation(const core::ParsedUrl& site_base, const std::string& state,
                                             std::string_view address);

// The page object, keys in byte order, as compact JSON.
[[nodiscard]] std::string site_page_object(const capes::OnlineIdentity& identity, std::string_view purpose,
                                           const std::string& state);
// Defines the frozen, non-configurable `__teskLauncher` from the page object.
[[nodiscard]] std::string site_init_script(const std::string& page_object);

}  // namespace tesk::community
