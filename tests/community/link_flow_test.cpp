// The link flow against the online-service fake's scripted conversation.

#include <gtest/gtest.h>

#include <future>

#include "community/bind/link_messages.h"
#include "community/link_fixture.h"
#include "community/link_session.h"
#include "core/json_body.h"

namespace tesk::community {
namespace {

using json = nlohmann::json;
using test::online::LinkStep;
using Kind = LinkStep::Kind;
using namespace std::chrono_literals;

class LinkFlow : public LinkFixture {};

TEST_F(LinkFlow, ACodeIsPreviewedConfirmedAndTheConnectionBecomesTheSession) {
  ASSERT_EQ(begin(), "unlinked");
  // The typed code loses its dash and space and is upper-cased, giving the twelve characters the
  // service receives.
  const auto preview = value_of(call("bind_code_preview", {{"code", "ab12-cd34 ef56"}}));
  EXPECT_EQ(
      preview.dump(),
      R"({"accountHint":"site-player","code":"AB12CD34EF56","requestId":"launcher-link-1","type":"link_code_preview"})");
  // Request ids count up within a flow: the preview took launcher-link-1, so the confirm carries
  // launcher-link-2.
  const auto result = value_of(call("bind_code_confirm"));
  EXPECT_EQ(result.dump(),
            R"({"accountHint":"site-player","linked":true,"requestId":"launcher-link-2","type":"link_result"})");
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        R"({"code":"AB12CD34EF56","requestId":"launcher-link-1","type":"link_code_preview"})",
                        R"({"requestId":"launcher-link-2","type":"link_code_confirm"})"}));
  // The flow is over and its connection is the session every later call shares.
  EXPECT_TRUE(wait_for([&] { return !flow_running(); }));
  const auto session = core_->online->current();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->uuid(), kPlayerUuid);
  // Asking for a session with the same account returns the installed one, which is why the fake
  // still counts a single handshake below.
  auto again = capes::online_session(*core_->online, *capes::online_identity(core_->accounts->lock()->accounts[0]));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, session);
  EXPECT_EQ(fake_.count("handshake"), 1U);
  // The session lives on but the flow does not, and a preview needs a flow.
  EXPECT_EQ(error_of(call("bind_code_preview", {{"code", "AB12CD34EF56"}}))["code"], "bind.closed");
}

// A confirm is settled by what follows it on the connection. A link_result supplies the reply and
// authenticated turns the connection into the session, so a link_result followed by a close still
// reports success but installs nothing.
TEST_F(LinkFlow, HowAConfirmEnds) {
  struct Case {
    const char* name;
    std::vector<LinkStep> steps;
    const char* reply;  // the value, or the error's key
    bool linked;        // a session was installed
  };
  // Each case begins a new flow, so its confirm is launcher-link-1. Authenticated without a
  // link_result yields a bare {"linked":true}. A link_result for launcher-link-9 belongs to no
  // pending request, so the close after it decides and the reply is bind.closed.
  const std::vector<Case> cases = {
      {"authenticated alone", {{Kind::Authenticated}}, R"({"linked":true})", true},
      {"link_result then authenticated",
       {{Kind::LinkResult, {{"accountHint", "a"}}}, {Kind::Authenticated}},
       R"({"accountHint":"a","linked":true,"requestId":"launcher-link-1","type":"link_result"})",
       true},
      {"link_result then close",
       {{Kind::LinkResult}, {Kind::Close}},
       R"({"accountHint":"site-player","linked":true,"requestId":"launcher-link-1","type":"link_result"})",
       false},
      {"close", {{Kind::Close}}, "bind.closed", false},
      {"link_result for another request then close",
       {{Kind::LinkResult, {}, json("launcher-link-9")}, {Kind::Close}},
       "bind.closed",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the session of the case before, so that current() below tells about this case alone.
    capes::close_online_session(*core_->online);
    fake_.script_link("link_code_confirm", c.steps);
    ASSERT_EQ(begin(), "unlinked");
    const auto reply = call("bind_code_confirm");
    if (reply.kind == core::Reply::Kind::Value) {
      EXPECT_EQ(value_of(reply).dump(), c.reply);
    } else {
      EXPECT_EQ(error_of(reply)["code"], c.reply);
    }
    EXPECT_TRUE(wait_for([&] { return !flow_running(); }));
    EXPECT_EQ(core_->online->current() != nullptr, c.linked);
    // Back to unlinked, or the next begin() would not answer "unlinked" and start a flow.
    if (c.linked) fake_.set_linked(kPlayerUuid, false);
  }
}

TEST_F(LinkFlow, RefusalsMapToKeysAndTheFlowGoesOn) {
  struct Case {
    json fields;
    const char* code;
    std::optional<std::string> detail;
  };
  const std::string long_message(300, 'm');
  // Codes match by exact case, so "banned" is an unknown one. An unknown code becomes
  // community.failed, with the message as detail, cut from 300 to 200 characters here, or the code
  // itself when there is no message. Values that are not text leave the detail empty. For rate
  // limits a whole retryAfter of 12 is passed on, while -1, 1.5 and "30" turn into 60.
  const std::vector<Case> cases = {
      {{{"code", "BANNED"}}, "community.banned", std::nullopt},
      {{{"code", "RATE_LIMITED"}, {"retryAfter", 12}}, "community.rateLimited", "12"},
      {{{"code", "RATE_LIMIT"}, {"retryAfter", -1}}, "community.rateLimited", "60"},
      {{{"code", "RATE_LIMITED"}, {"retryAfter", 1.5}}, "community.rateLimited", "60"},
      {{{"code", "RATE_LIMITED"}, {"retryAfter", "30"}}, "community.rateLimited", "60"},
      {{{"code", "CODE_INVALID"}}, "bind.linkCodeInvalid", std::nullopt},
      {{{"code", "CODE_EXPIRED"}}, "bind.linkCodeExpired", std::nullopt},
      {{{"code", "EMAIL_REQUIRED"}}, "bind.emailRequired", std::nullopt},
      {{{"code", "ALREADY_LINKED"}}, "bind.alreadyLinked", std::nullopt},
      {{{"code", "CONFIRM_INVALID"}}, "bind.confirmInvalid", std::nullopt},
      {{{"code", "banned"}}, "community.failed", "banned"},
      {{{"code", "NOPE"}, {"message", long_message}}, "community.failed", std::string(200, 'm')},
      {{{"code", 7}, {"message", 8}}, "community.failed", ""},
      {json::object(), "community.failed", ""},
  };
  ASSERT_EQ(begin(), "unlinked");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    fake_.script_link("link_code_preview", {{Kind::Error, c.fields}});
    const auto error = error_of(call("bind_code_preview", {{"code", "AB12CD34EF56"}}));
    EXPECT_EQ(error["code"], c.code);
    // json() is null, so a case without a detail expects null and not an empty string.
    EXPECT_EQ(error["detail"], c.detail ? json(*c.detail) : json());
  }
  // All the refusals above went over this one flow, and none of them ended it.
  EXPECT_TRUE(flow_running());
}

// The first preview is launcher-link-1, so steps marked launcher-link-7 can't match it. Steps
// without an id of their own answer the pending request.
TEST_F(LinkFlow, OnlyMessagesForThePendingRequestAnswerIt) {
  ASSERT_EQ(begin(), "unlinked");
  // Another request's error and preview are ignored; the real answer follows.
  fake_.script_link("link_code_preview", {{Kind::Error, {{"code", "BANNED"}}, json("launcher-link-7")},
                                          {Kind::Preview, {{"accountHint", "wrong"}}, json("launcher-link-7")},
                                          {Kind::Preview, {{"accountHint", "right"}}}});
  EXPECT_EQ(value_of(call("bind_code_preview", {{"code", "AB12CD34EF56"}}))["accountHint"], "right");
  // An error without any requestId settles the pending request.
  fake_.script_link("link_code_preview", {{Kind::Error, {{"code", "CODE_EXPIRED"}}, json()}});
  EXPECT_EQ(error_of(call("bind_code_preview", {{"code", "AB12CD34EF56"}}))["code"], "bind.linkCodeExpired");
}

TEST_F(LinkFlow, CodesAreCleanedBeforeAnyFlowIsAsked) {
  // No flow runs: a bad code is refused first, a good one finds no flow.
  for (const char* code : {"AB12CD34EF5", "AB12CD34EF567", "AB12CD34EF5\xEF\xBC\x96", ""}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(error_of(call("bind_code_preview", {{"code", code}}))["code"], "bind.linkCodeInvalid");
  }
  // The different key shows the order of the checks: this code passes the cleaning and fails only
  // for want of a flow.
  EXPECT_EQ(error_of(call("bind_code_preview", {{"code", "ab12cd34ef56"}}))["code"], "bind.closed");
  EXPECT_EQ(error_of(call("bind_code_confirm"))["code"], "bind.closed");
  // Neither command opens a connection by itself; that is left to bind_begin.
  EXPECT_EQ(fake_.count("handshake"), 0U);
}

TEST_F(LinkFlow, BeginReusesARunningFlowAndALinkedPlayerGetsASessionAtOnce) {
  ASSERT_EQ(begin(), "unlinked");
  ASSERT_EQ(begin(), "unlinked");
  // The second begin found the flow running and answered from it without connecting again.
  EXPECT_EQ(fake_.count("handshake"), 1U);
  // The authenticate message offered both capabilities, in this order.
  std::string authenticate;
  for (const auto& event : fake_.log())
    if (event.kind == "message" && event.body.find(R"("type":"authenticate")") != std::string::npos)
      authenticate = event.body;
  EXPECT_NE(authenticate.find(R"("capabilities":["cape_library_v1","account_link_v1"])"), std::string::npos)
      << authenticate;

  fake_.set_linked(kPlayerUuid, true);
  // Without the cancel the next begin would reuse the running flow, which still answers
  // "unlinked".
  EXPECT_EQ(value_of(call("bind_cancel")), nullptr);
  ASSERT_EQ(begin(), "linked");
  // A linked player has nothing to confirm, so the connection is installed as the session and no
  // worker flow remains.
  EXPECT_FALSE(flow_running());
  const auto first = core_->online->current();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(begin(), "linked");
  EXPECT_NE(core_->online->current(), first);  // replaced
  // The replaced session is stopped as well as dropped from the slot, so a holder of the old
  // pointer can tell that it is over.
  EXPECT_TRUE(first->stopped());
}

// An error in answer to the handshake is reported as a state in an ordinary value, not as an error
// reply, and leaves no flow behind.
TEST_F(LinkFlow, TheServiceRefusingThePlayerIsUnsupported) {
  fake_.script(test::online::SessionScript{
      .answer = test::online::FrameScript{
          test::online::FrameScript::Kind::Json, json{{"type", "error"}, {"code", "BANNED"}}, {}}});
  EXPECT_EQ(begin(), "unsupported");
  EXPECT_FALSE(flow_running());
}

TEST_F(LinkFlow, PingsGoOutEveryThirtySeconds) {
  ASSERT_EQ(begin(), "unlinked");
  // Lets the worker run on the starting time before the clock moves, so the 30 seconds are counted
  // from there.
  ASSERT_TRUE(wait_passes());
  EXPECT_EQ(pings(), 0U);
  clock_->advance(29s);
  // Showing that no ping went out needs whole passes after the advance; an immediate check could
  // run before the worker saw the new time.
  ASSERT_TRUE(wait_passes());
  EXPECT_EQ(pings(), 0U);
  clock_->advance(1s);
  EXPECT_TRUE(wait_for([&] { return pings() == 1; }));
  // The interval restarts with each ping: at 59 seconds there is still one, at 60 the second goes
  // out.
  clock_->advance(29s);
  ASSERT_TRUE(wait_passes());
  EXPECT_EQ(pings(), 1U);
  clock_->advance(1s);
  EXPECT_TRUE(wait_for([&] { return pings() == 2; }));
  EXPECT_EQ(sent(true), (std::vector<std::string>{R"({"type":"ping"})", R"({"type":"ping"})"}));
}

TEST_F(LinkFlow, AnUnansweredRequestTimesOutAfterFortySeconds) {
  ASSERT_EQ(begin(), "unlinked");
  struct Case {
    std::vector<LinkStep> steps;
    const char* request;
    const char* reply;
  };
  // Both cases leave the request without its end. Silence gives the caller an error, but a
  // link_result that arrived is held while the flow waits for authenticated, and at the deadline
  // it is returned as the answer.
  const std::vector<Case> cases = {
      {{{Kind::Silence}}, "bind_code_preview", "community.unavailable"},
      {{{Kind::LinkResult, {{"accountHint", "held"}}}}, "bind_code_confirm", "held"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const auto before = sent().size();
    fake_.script_link(std::string(c.request) == "bind_code_preview" ? "link_code_preview" : "link_code_confirm",
                      c.steps);
    // The call blocks until it is answered, so it runs on another thread while this one moves the
    // clock.
    auto answer = std::async(std::launch::async, [&] { return call(c.request, {{"code", "AB12CD34EF56"}}); });
    // The deadline runs from the sending, so the clock must not move before the message has
    // reached the fake. Pings aren't counted by sent() and can't upset the sum.
    ASSERT_TRUE(wait_for([&] { return sent().size() == before + 1; }));
    ASSERT_TRUE(wait_passes());
    clock_->advance(40s);
    ASSERT_TRUE(wait_passes());
    // At exactly 40 seconds the request is still pending; it takes the 41st to end it.
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
    clock_->advance(1s);
    const auto reply = answer.get();
    if (reply.kind == core::Reply::Kind::Value) {
      EXPECT_EQ(value_of(reply)["accountHint"], c.reply);
    } else {
      EXPECT_EQ(error_of(reply)["code"], c.reply);
    }
  }
  EXPECT_TRUE(flow_running());
}

TEST_F(LinkFlow, AFlowEndsAfterFifteenMinutes) {
  ASSERT_EQ(begin(), "unlinked");
  ASSERT_TRUE(wait_passes());
  // 900 seconds are the fifteen minutes. The flow still runs at exactly that age and ends once it
  // is past it, at 901.
  clock_->advance(900s);
  ASSERT_TRUE(wait_passes());
  EXPECT_TRUE(flow_running());
  clock_->advance(1s);
  EXPECT_TRUE(wait_for([&] { return !flow_running(); }));
  // Waits for the worker to finish whatever follows the drop of its running flag, so the log's
  // last entry can be read.
  join_workers();
  EXPECT_EQ(fake_.log().back().kind, "close");
  EXPECT_EQ(fake_.log().back().body, "close frame");  // said goodbye
  EXPECT_EQ(error_of(call("bind_code_preview", {{"code", "AB12CD34EF56"}}))["code"], "bind.closed");
}

TEST_F(LinkFlow, ARequestWhoseCallerGaveUpIsNeverSent) {
  // This wait passes in real time: both callers below give up while the hand clock stands still.
  services_->timings.wait = 1500ms;  // longer than one pass, so the worker takes the preview
  ASSERT_EQ(begin(), "unlinked");
  fake_.script_link("link_code_preview", {{Kind::Silence}});
  auto preview = std::async(std::launch::async, [&] { return call("bind_code_preview", {{"code", "AB12CD34EF56"}}); });
  ASSERT_TRUE(wait_for([&] { return sent().size() == 1; }));
  // Queued behind the preview, and given up on before the worker gets to it.
  EXPECT_EQ(error_of(call("bind_code_confirm"))["code"], "community.unavailable");
  EXPECT_EQ(error_of(preview.get())["code"], "community.unavailable");
  // Past the 40-second deadline of the preview, which frees the worker to look at the queued
  // confirm.
  clock_->advance(41s);
  ASSERT_TRUE(wait_passes(3));
  // Still only the preview: the confirm was dropped when its turn came, since nobody waits for its
  // answer.
  EXPECT_EQ(sent().size(), 1U);
  EXPECT_TRUE(flow_running());
}

TEST_F(LinkFlow, CancelEndsTheWorkerWithinOnePass) {
  ASSERT_EQ(begin(), "unlinked");
  ASSERT_TRUE(wait_passes());
  // Needs no atomic, as it is read only after launch.join().
  std::uint64_t at_cancel = 0;
  // As the launch thread does when a game starts.
  std::thread launch([&] {
    cancel_link(*core_);
    at_cancel = passes_.load();
  });
  launch.join();
  join_workers();
  // A pass under way at the cancel may still be counted. With 5 at the cancel, 6 is allowed and 7
  // would mean that the worker went round again.
  EXPECT_LE(passes_.load(), at_cancel + 1);
  EXPECT_EQ(error_of(call("bind_code_preview", {{"code", "AB12CD34EF56"}}))["code"], "bind.closed");
  EXPECT_TRUE(wait_for([&] { return fake_.open_sessions() == 0; }));
}

// The reply copies the message recursively, so nesting beyond the cap that
// every answer of the service gets is no message at all.
TEST(LinkMessages, DeepMessagesAreIgnoredAndKnownOnesReachThePageAsSent) {
  // The object around the brackets is a level too, so kMaxJsonDepth - 1 arrays make a message
  // exactly at the cap and kMaxJsonDepth arrays one level over it.
  const auto preview = [](std::size_t depth) {
    return R"({"type":"link_code_preview","requestId":"launcher-link-1","v":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  const auto kept = read_link_message(preview(core::kMaxJsonDepth - 1));
  EXPECT_EQ(kept.kind, LinkMessageKind::Preview);
  EXPECT_EQ(link_reply(kept.object).dump(), kept.object.dump());
  for (const std::size_t depth : {core::kMaxJsonDepth, std::size_t{200'000}}) {
    const auto message = read_link_message(preview(depth));
    EXPECT_EQ(message.kind, LinkMessageKind::Ignored) << depth;
    // The text does carry a requestId; an ignored message must not report it.
    EXPECT_FALSE(message.hasRequestId) << depth;
  }
}

}  // namespace
}  // namespace tesk::community
