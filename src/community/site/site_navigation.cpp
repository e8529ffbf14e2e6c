/*
 * Decides what the site window may load, reads the site's outcome from the one path that ends its
 * work, and builds the script that gives the page its data. Each address is first compared with
 * the site's origin, then with the launcher path; only a match on both has its query turned into a
 * result. The state string ties the two directions together: it goes out in the page object and
 * must come back unchanged in the query.
 */
#include "community/site/site_navigation.h"

#include <map>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "core/ascii.h"
#include "core/paths.h"
#include "core/text.h"

namespace tesk::community {
namespace {

constexpr std::string_view kLauncherPath = "/account/launcher/";
constexpr std::size_t kErrorCodeLimit = 48;

// Fills in the scheme's default port, so an https address without a port and one with port 443
// count as the same origin. For other schemes without a port there is nothing to fill in.
std::optional<std::uint16_t> effective_port(const core::ParsedUrl& url) {
  if (url.port) return url.port;
  if (url.scheme == "http") return 80;
  if (url.scheme == "https") return 443;
  return std::nullopt;
}

bool same_origin(const core::ParsedUrl& a, const core::ParsedUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && effective_port(a) == effective_port(b);
}

// Names and values are decoded after the split, so an encoded "&" or "=" stays part of its text.
// When a name repeats, the last value wins: "code=a&code=b" gives "b".
std::map<std::string, std::string> query_table(std::string_view query) {
  std::map<std::string, std::string> table;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    // Without "=", find gives npos and substr takes the whole piece, so "unlinked" alone becomes a
    // name with an empty value.
    const auto name = piece.substr(0, eq);
    const auto value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    table[core::decode_form_component(name)] = core::decode_form_component(value);
  }
  return table;
}

std::string reduced_error(std::string_view value) {
  std::string code;
  for (const char c : value) {
    if (!core::is_ascii_alnum(c) && c != '_') continue;
    code.push_back(c);
    // The limit counts kept characters, not those read: "not-found!" becomes "notfound", 8 towards
    // the 48.
    if (code.size() == kErrorCodeLimit) break;
  }
  return code;
}

std::optional<SiteResult> launcher_result(std::string_view query, const std::string& state) {
  const auto table = query_table(query);
  const auto given_state = table.find("state");
  // The state is compared before anything else is read, so a query with a missing or different
  // state yields no result, not even its error.
  if (given_state == table.end() || given_state->second != state) return std::nullopt;
  // An error takes precedence over a code or an unlinked mark in the same query.
  if (const auto error = table.find("error"); error != table.end()) return SiteError{reduced_error(error->second)};
  if (const auto code = table.find("code"); code != table.end()) {
    const bool well_formed = code->second.size() == 12 && std::ranges::all_of(code->second, core::is_ascii_alnum);
    if (!well_formed) return std::nullopt;
    return SiteLinkCode{code->second};
  }
  if (const auto unlinked = table.find("unlinked"); unlinked != table.end() && unlinked->second == "1")
    return SiteUnlinked{};
  return std::nullopt;
}

}  // namespace

std::string site_base_text() {
  std::string base = core::env_path("TESK_SITE_URL").value_or(std::string(build_settings::kWebsiteUrl));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

SiteNavigation site_navigation(const core::ParsedUrl& site_base, const std::string& state, std::string_view address) {
  using core::NavigationVerdict;
  if (address == "about:blank") return {NavigationVerdict::Allow};
  const auto url = core::parse_url(address);
  if (!url || !same_origin(*url, site_base)) {
    // Another http or https origin is Foreign; an address that does not parse or has another
    // scheme is cancelled.
    const bool web = url && (url->scheme == "http" || url->scheme == "https");
    return {web ? NavigationVerdict::Foreign : NavigationVerdict::Cancel};
  }
  const auto question = url->target.find('?');
  // For "/account/launcher/?state=s" the "?" is at index 18, so the path is the first 18
  // characters. Without a "?", substr gets npos and keeps the whole target.
  const std::string_view path = std::string_view(url->target).substr(0, question);
  if (path != kLauncherPath) return {NavigationVerdict::Allow};
  const std::string_view query =
      question == std::string::npos ? std::string_view{} : std::string_view(url->target).substr(question + 1);
  // The verdict is Cancel even when the query gives no result, so the launcher path is never
  // loaded.
  return {NavigationVerdict::Cancel, launcher_result(query, state)};
}

std::string site_page_object(const capes::OnlineIdentity& identity, std::string_view purpose,
                             const std::string& state) {
  // nlohmann's object keeps its keys in byte order: minecraft, purpose, state, uuid.
  const nlohmann::json object{
      {"minecraft", identity.name}, {"purpose", purpose}, {"state", state}, {"uuid", identity.uuid}};
  // Compact output with non-ASCII names left as UTF-8. The replace handler puts U+FFFD in place of
  // invalid bytes, where the default handler would throw.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string site_init_script(const std::string& page_object) {
  // The object is pasted in as JavaScript source, so the argument must be complete JSON text and
  // not a quoted string.
  return "Object.defineProperty(window,'__teskLauncher',{value:Object.freeze(" + page_object +
         "),configurable:false});";
}

}  // namespace tesk::community
