/*
 * Serves one page whose script tests whether the launcher's injected object can be altered,
 * reports the result, and then navigates as the query asks. The page is built once, in the
 * constructor, and the reports are read back from the server's own request log.
 */
#include "fakes/site_fake.h"

namespace tesk::test {
namespace {

std::string account_page(const std::string& foreign) {
  // The script navigates only after the "/seen" call is answered, so the report is logged first.
  // foreign goes unescaped into single-quoted script strings, so it must hold no quote and no
  // trailing slash.
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>Account</title></head><body>
<script>
const found = window.__teskLauncher;
try { window.__teskLauncher = {state: 'changed'}; } catch (e) {}
try { found.state = 'changed'; } catch (e) {}
try { delete window.__teskLauncher; } catch (e) {}
const now = window.__teskLauncher;
const intact = now === found && typeof now.state === 'string' && now.state.length === 64;
const mode = location.search;
fetch('/seen?o=' + encodeURIComponent(JSON.stringify(now)) + '&intact=' + intact).then(() => {
  if (mode === '?tab=register') {
    const frame = document.createElement('iframe');
    frame.src = ')" +
         foreign + R"(/frame';
    frame.onload = () => { location.href = ')" +
         foreign + R"(/elsewhere'; };
    document.body.appendChild(frame);
    return;
  }
  const outcome = mode === '?section=minecraft' ? '&unlinked=1' : '&code=)" +
         kSiteFakeCode + R"(';
  location.href = '/account/launcher/?state=' + encodeURIComponent(now.state) + outcome;
});
</script></body></html>)";
}

}  // namespace

SiteFake::SiteFake(std::string foreign) {
  FakeResponse page;
  page.body = account_page(foreign);
  page.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  server_.route("GET", "/account/", page);
  server_.route("GET", "/seen", FakeResponse::text(204, ""));
}

std::vector<std::string> SiteFake::seen() const {
  std::vector<std::string> reports;
  for (const auto& request : server_.requests())
    if (request.path == "/seen") reports.push_back(request.query);
  return reports;
}

}  // namespace tesk::test
