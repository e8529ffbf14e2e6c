// The site window's rules, and its wait against a window the test plays.

#include <gtest/gtest.h>

#include <future>

#include "community/link_fixture.h"
#include "community/site/site_commands.h"
#include "community/site/site_navigation.h"
#include "community/site_windows_fake.h"

namespace tesk::community {
namespace {

using core::NavigationVerdict;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Flattens an optional result into one text, so that a table row can name it; "-" stands for no
// report. The last line relies on SiteError being the only alternative left, as std::get throws on
// any other.
std::string describe(const std::optional<SiteResult>& result) {
  if (!result) return "-";
  if (const auto* code = std::get_if<SiteLinkCode>(&*result)) return "code " + code->code;
  if (std::holds_alternative<SiteUnlinked>(*result)) return "unlinked";
  return "error " + std::get<SiteError>(*result).code;
}

// An address with the base's scheme, host and port may load, another web address is Foreign, and a
// mailto link is cancelled. The launcher page, with its closing slash, is always cancelled, and it
// reports an outcome only if the right state comes with it.
TEST(SiteNavigation, TheWindowLoadsItsSiteAndHearsOnlyItsOwnOutcome) {
  const auto base = *core::parse_url("http://127.0.0.1:8080");
  const std::string state(64, 'a');
  // Ends right after the state, so the rows append further parameters with "&".
  const std::string launcher = "http://127.0.0.1:8080/account/launcher/?state=" + state;
  struct Case {
    std::string address;
    NavigationVerdict verdict;
    std::string report;
  };
  // Where a row holds two outcomes, error is reported over code and code over unlinked. An error
  // text loses its hyphen and is cut to 48 characters, but a code with a hyphen is no code at all.
  // Parameters are percent-decoded first, so st%61te is state and %31 is 1.
  const std::vector<Case> cases = {
      {"about:blank", NavigationVerdict::Allow, "-"},
      {"http://127.0.0.1:8080/account/?tab=register", NavigationVerdict::Allow, "-"},
      {"http://127.0.0.1:8080/account/launcher?state=" + state + "&unlinked=1", NavigationVerdict::Allow, "-"},
      {"http://127.0.0.1:8080/account/launcher/more?state=" + state + "&unlinked=1", NavigationVerdict::Allow, "-"},
      {"http://127.0.0.1:8081/account/launcher/?state=" + state + "&unlinked=1", NavigationVerdict::Foreign, "-"},
      {"https://127.0.0.1:8080/account/launcher/?state=" + state + "&unlinked=1", NavigationVerdict::Foreign, "-"},
      {"http://localhost:8080/account/", NavigationVerdict::Foreign, "-"},
      {"mailto:someone@example.com", NavigationVerdict::Cancel, "-"},
      {"http://127.0.0.1:8080/account/launcher/?code=ABCDEFGHJKLM", NavigationVerdict::Cancel, "-"},
      {"http://127.0.0.1:8080/account/launcher/?state=b&code=ABCDEFGHJKLM", NavigationVerdict::Cancel, "-"},
      {launcher + "&error=ALREADY_LINKED", NavigationVerdict::Cancel, "error ALREADY_LINKED"},
      {launcher + "&error=already-linked", NavigationVerdict::Cancel, "error alreadylinked"},
      {launcher + "&error=", NavigationVerdict::Cancel, "error "},
      {launcher + "&error=" + std::string(60, 'E'), NavigationVerdict::Cancel, "error " + std::string(48, 'E')},
      {launcher + "&code=ABCDEFGHJKLM&error=X", NavigationVerdict::Cancel, "error X"},
      {launcher + "&unlinked=1&code=ABCDEFGHJKLM", NavigationVerdict::Cancel, "code ABCDEFGHJKLM"},
      {launcher + "&code=abcdefghjklm", NavigationVerdict::Cancel, "code abcdefghjklm"},
      {launcher + "&code=ABCDEF-HJKLM", NavigationVerdict::Cancel, "-"},
      {launcher + "&unlinked=true", NavigationVerdict::Cancel, "-"},
      {launcher + "&&unlinked=1", NavigationVerdict::Cancel, "unlinked"},
      {"http://127.0.0.1:8080/account/launcher/?state=b&state=" + state + "&unlinked=1", NavigationVerdict::Cancel,
       "unlinked"},
      {"http://127.0.0.1:8080/account/launcher/?st%61te=" + state + "&unlinked=%31", NavigationVerdict::Cancel,
       "unlinked"},
      {launcher, NavigationVerdict::Cancel, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto decision = site_navigation(base, state, c.address);
    EXPECT_EQ(decision.verdict, c.verdict);
    EXPECT_EQ(describe(decision.report), c.report);
  }
  // A base without a port is the scheme's default one.
  EXPECT_EQ(site_navigation(*core::parse_url("http://127.0.0.1"), state, "http://127.0.0.1:80/x").verdict,
            NavigationVerdict::Allow);
}

// Runs the site commands through the dispatcher with fake windows in place of real ones. A test
// starts a command on a second thread, then plays the page or the player on its own thread until
// the command answers.
class SiteWindow : public LinkFixture {
 protected:
  SiteWindow() : site_env_("TESK_SITE_URL", "http://127.0.0.1:9//") {}

  void SetUp() override {
    LinkFixture::SetUp();
    app_.site_windows_for_test = &windows_;
    auto services = std::make_shared<SiteServices>();
    services->link = *services_;
    // longest_ is copied here, so a derived fixture has to set it in its constructor; a change in
    // the test body would come too late.
    services->timings.longest = longest_;
    register_site_commands(*dispatcher_, services);
  }

  // The command blocks until its window has an outcome, hence the thread of its own. Once this
  // returns, the window is open and the fake's records can be read. The future waits for the
  // thread when it is destroyed, so each test must end the wait first by a redirect, a close, a
  // cancel or the timeout.
  std::future<core::Reply> start(const std::string& name, json args = json::object()) {
    auto reply = std::async(std::launch::async, [this, name, args] { return call(name, args); });
    EXPECT_TRUE(windows_.wait_open());
    return reply;
  }

  // The page object the open window's page finds.
  json page_object() const {
    const std::string& script = windows_.scripts.back();
    // The 7 is the length of "freeze(". The JSON runs from there to the last "),configurable", so
    // the script's wording and this cut must change together.
    const auto from = script.find("freeze(") + 7;
    return json::parse(script.substr(from, script.rfind("),configurable") - from));
  }

  // Plays the site sending the page back with an outcome. The state is taken from the open
  // window's own script, so it matches; query must begin with "&". The verdict is Cancel because
  // the launcher takes the address as a message and doesn't load it.
  void redirect(const std::string& query) {
    EXPECT_EQ(windows_.navigate(
                  "http://127.0.0.1:9/account/launcher/?state=" + page_object()["state"].get<std::string>() + query),
              NavigationVerdict::Cancel);
  }

  test::ScopedEnv site_env_;
  FakeSiteWindows windows_;
  // Thirty minutes, so that no test ends by timeout unless it shortens this.
  std::chrono::milliseconds longest_{1800000};
};

// Follows one link from start to end: the window opens, a redirect brings the code, the code is
// previewed and then confirmed, the window goes and a session is left open.
TEST_F(SiteWindow, ACodeFromTheSiteLinksTheAccount) {
  auto reply = start("bind_site", {{"register", false}});
  EXPECT_EQ(windows_.built.back(), "http://127.0.0.1:9/account/");
  // C2 B7 is the middle dot in UTF-8; the size after the title is added by the fake.
  EXPECT_EQ(windows_.title(), "Tesk Launcher \xC2\xB7 Tesk 480x720");
  const std::string script = windows_.scripts.back();
  // The state isn't known beforehand, so only the text around it is compared. The keys are in
  // alphabetical order.
  EXPECT_TRUE(
      script.starts_with("Object.defineProperty(window,'__teskLauncher',{value:Object.freeze({\"minecraft\":\"Steve\","
                         "\"purpose\":\"link\",\"state\":\""))
      << script;
  EXPECT_TRUE(script.ends_with("\",\"uuid\":\"" + std::string(kPlayerUuid) + "\"}),configurable:false});")) << script;
  EXPECT_EQ(page_object()["state"].get<std::string>().size(), 64U);
  // A redirect with a wrong state is ignored and the wait goes on.
  EXPECT_EQ(windows_.navigate("http://127.0.0.1:9/account/launcher/?state=x&code=ABCDEFGHJKLM"),
            NavigationVerdict::Cancel);
  // A command that had taken the wrong state as its outcome would have made the future ready by
  // now.
  EXPECT_EQ(reply.wait_for(300ms), std::future_status::timeout);
  // Must be set before the redirect, which sets off the exchange that uses it. The null
  // accountHint makes the result depend on the hint from the preview.
  fake_.script_link("link_code_confirm", {{test::online::LinkStep::Kind::LinkResult, {{"accountHint", nullptr}}},
                                          {test::online::LinkStep::Kind::Authenticated}});
  redirect("&code=abcdefghjklm");
  const auto result = value_of(reply.get());
  // The preview's hint is carried over to a result without one.
  EXPECT_EQ(result.dump(),
            R"({"accountHint":"site-player","linked":true,"requestId":"launcher-link-2","type":"link_result"})");
  // The code came in small letters and is sent in capitals. The preview is request 1, the
  // confirmation request 2, the id seen in the result above.
  EXPECT_EQ(sent().front(), R"({"code":"ABCDEFGHJKLM","requestId":"launcher-link-1","type":"link_code_preview"})");
  EXPECT_TRUE(windows_.wait_gone());
  EXPECT_NE(core_->online->current(), nullptr);
}

// The register flag and the command choose the page's query, and the command alone sets the
// purpose the page reads.
TEST_F(SiteWindow, TheWindowsAddressesFollowThePurpose) {
  struct Case {
    const char* command;
    json args;
    const char* address;
    const char* purpose;
  };
  const std::vector<Case> cases = {
      {"bind_site", {{"register", true}}, "http://127.0.0.1:9/account/?tab=register", "link"},
      {"unlink_site", json::object(), "http://127.0.0.1:9/account/?section=minecraft", "unlink"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto reply = start(c.command, c.args);
    EXPECT_EQ(windows_.built.back(), c.address);
    EXPECT_EQ(page_object()["purpose"], c.purpose);
    // The fake drops the window before it calls the closing handler, so a later destroy finds
    // nothing and records nothing.
    windows_.close_by_hand();
    EXPECT_EQ(error_of(reply.get())["code"], "bind.siteClosed");
  }
  EXPECT_TRUE(windows_.destroyed.empty());  // they were gone already
}

// Four site errors have a code of their own. Any other ends as community.failed with the cleaned
// text as detail, and so does an outcome that belongs to the other purpose, such as unlinked=1
// during bind_site.
TEST_F(SiteWindow, OutcomesThatEndTheWait) {
  struct Case {
    const char* command;
    const char* query;
    const char* code;
    std::optional<std::string> detail;
  };
  const std::vector<Case> cases = {
      {"unlink_site", "&error=NOT_LINKED", "bind.siteNotLinked", std::nullopt},
      {"unlink_site", "&error=OTHER_ACCOUNT", "bind.siteOtherAccount", std::nullopt},
      {"bind_site", "&error=ALREADY_LINKED", "bind.siteAlreadyLinked", std::nullopt},
      {"bind_site", "&error=EMAIL_REQUIRED", "bind.emailRequired", std::nullopt},
      {"bind_site", "&error=already-linked", "community.failed", "alreadylinked"},
      {"bind_site", "&unlinked=1", "community.failed", "unexpected answer from the website"},
      {"unlink_site", "&code=ABCDEFGHJKLM", "community.failed", "unexpected answer from the website"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + c.query);
    auto reply = start(c.command, std::string(c.command) == "bind_site" ? json{{"register", false}} : json::object());
    redirect(c.query);
    const auto error = error_of(reply.get());
    EXPECT_EQ(error["code"], c.code);
    // A row without detail expects JSON null.
    EXPECT_EQ(error["detail"], c.detail ? json(*c.detail) : json());
    // The next round must not start before this, or its wait for an open window could be met by
    // the old one.
    EXPECT_TRUE(windows_.wait_gone());
  }
}

// The session is opened and counted first, so that its absence afterwards is the work of the
// unlinking.
TEST_F(SiteWindow, UnlinkingClosesTheSession) {
  fake_.set_linked(kPlayerUuid, true);
  ASSERT_EQ(begin(), "linked");
  ASSERT_EQ(fake_.open_sessions(), 1U);
  auto reply = start("unlink_site");
  redirect("&unlinked=1");
  EXPECT_EQ(value_of(reply.get()).dump(), R"({"unlinked":true})");
  EXPECT_EQ(core_->online->current(), nullptr);
  // Polled, because the fake server may notice the close only after the reply is in.
  EXPECT_TRUE(wait_for([&] { return fake_.open_sessions() == 0; }));
}

// The second command is refused at once and brings the open window to the front; it neither builds
// nor destroys one.
TEST_F(SiteWindow, ASecondCallLeavesTheFirstWindowAlone) {
  auto first = start("bind_site", {{"register", false}});
  EXPECT_EQ(error_of(call("unlink_site"))["code"], "bind.siteOpen");
  EXPECT_EQ(windows_.focused, std::vector<std::string>{"site-login"});
  EXPECT_EQ(windows_.built.size(), 1U);
  EXPECT_TRUE(windows_.destroyed.empty());
  EXPECT_EQ(first.wait_for(300ms), std::future_status::timeout);
  // Cancelling ends the first wait and takes its window down.
  EXPECT_EQ(value_of(call("bind_site_cancel")), nullptr);
  EXPECT_EQ(error_of(first.get())["code"], "bind.siteClosed");
  // Unlike a close by hand, a cancel has the launcher destroy the window, so its label is
  // recorded.
  EXPECT_EQ(windows_.destroyed, std::vector<std::string>{"site-login"});
  // Nothing open: cancelling changes nothing.
  EXPECT_EQ(value_of(call("bind_site_cancel")), nullptr);
  EXPECT_EQ(value_of(call("bind_cancel")), nullptr);
}

// Uses call and not start, since no window will open and start would wait ten seconds for one.
TEST_F(SiteWindow, AWindowTheDesktopCannotBuildIsReported) {
  windows_.failure = "no display";
  const auto error = error_of(call("bind_site", {{"register", false}}));
  EXPECT_EQ(error["code"], "bind.siteOpenFailed");
  EXPECT_EQ(error["detail"], "no display");
  windows_.failure.reset();
  // The claim was given back.
  auto reply = start("bind_site", {{"register", false}});
  windows_.close_by_hand();
  EXPECT_EQ(error_of(reply.get())["code"], "bind.siteClosed");
}

class ShortSiteWait : public SiteWindow {
 protected:
  // Runs after longest_ has its default and before SetUp copies it.
  ShortSiteWait() { longest_ = 300ms; }
};

// The test does nothing to the window, so only the time limit can end the command, and that must
// take the window down too.
TEST_F(ShortSiteWait, NoOutcomeInTimeIsATimeout) {
  auto reply = start("bind_site", {{"register", false}});
  EXPECT_EQ(error_of(reply.get())["code"], "bind.siteTimeout");
  EXPECT_TRUE(windows_.wait_gone());
}

}  // namespace
}  // namespace tesk::community
