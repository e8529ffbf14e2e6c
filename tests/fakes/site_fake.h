#pragma once
// A loopback stand-in for the maker's web site as the launcher's site window
// sees it: its "/account/" page reads window.__teskLauncher, tries to change
// it, reports what it found to "/seen", and then ends the way its query asks:
//   "" (a link)                 -> "/account/launcher/?state=<s>&code=ABCDEFGHJKLM"
//   "?section=minecraft"        -> "/account/launcher/?state=<s>&unlinked=1"
//   "?tab=register"             -> stays, shows a frame from `foreign` and
//                                  sends the window to `foreign` + "/elsewhere"

#include <string>
#include <vector>

#include "fakes/loopback_http_server.h"

namespace tesk::test {

inline constexpr const char* kSiteFakeCode = "ABCDEFGHJKLM";

class SiteFake {
 public:
  // foreign: the base of another site (another origin).
  explicit SiteFake(std::string foreign);

  [[nodiscard]] std::string base() const { return server_.url(""); }
  // The query strings of every "/seen" report: "o=<page object JSON>&intact=<true|false>".
  [[nodiscard]] std::vector<std::string> seen() const;

 private:
  LoopbackHttpServer server_;
};

}  // namespace tesk::test
