/*
 * Tests how a named call travels from dispatch to its one reply, and the thread pool behind the
 * async commands. A sync handler answers on the calling thread inside dispatch; an async one runs
 * on a pool thread, so tests wait on Replies or Counter and hold bodies back with a Gate. Where a
 * gate is used, scope order matters: gate, counters and replies are declared before the dispatcher
 * or pool, and OpenOnExit after it, so the gate opens before the destructor waits for the bodies.
 * The largest tests count the answers per id.
 */
#include "core/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/app_handle.h"
#include "core/blocking_pool.h"
#include "core/guarded.h"
#include "support/recording_app.h"

namespace tesk::core {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Only a guard against a hang: every wait ends as soon as its condition holds.
constexpr auto kHangGuard = 60s;

// Collects replies from any thread, keyed by the caller's id.
class Replies {
 public:
  // The returned function keeps this and a copy of id, so the Replies object has to outlive
  // whatever may still answer. The lock lets replies arrive from several threads at once.
  ReplyFn to(int id) {
    return [this, id](Reply reply) {
      const std::scoped_lock lock(mutex_);
      got_.emplace_back(id, std::move(reply));
      changed_.notify_all();
    };
  }
  [[nodiscard]] bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // False means a timeout. The condition is at least count, so a test that cares about a surplus
    // reply has to look at all() afterwards.
    return changed_.wait_for(lock, kHangGuard, [&] { return got_.size() >= count; });
  }
  // Returns a copy, so a caller can walk the list without the lock while more replies arrive.
  [[nodiscard]] std::vector<std::pair<int, Reply>> all() const {
    const std::scoped_lock lock(mutex_);
    return got_;
  }
  [[nodiscard]] Reply only() const {
    const auto replies = all();
    EXPECT_EQ(replies.size(), 1u);
    // On an empty list the placeholder avoids reading a first element that is not there; the check
    // above has already recorded the failure.
    return replies.empty() ? Reply::text("no reply") : replies.front().second;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<int, Reply>> got_;
};

// Waits until a counter reaches a value.
class Counter {
 public:
  void add(int delta) {
    const std::scoped_lock lock(mutex_);
    value_ += delta;
    // Updated under the same lock as the value, so even a short overlap of bodies is recorded.
    peak_ = std::max(peak_, value_);
    changed_.notify_all();
  }
  [[nodiscard]] bool wait_for(int value) {
    std::unique_lock lock(mutex_);
    // A waiter looks at the value when it wakes, so a level reached and left quickly can be
    // missed. The tests that wait here therefore hold the bodies at a gate or do not count down.
    return changed_.wait_for(lock, kHangGuard, [&] { return value_ >= value; });
  }
  [[nodiscard]] int peak() const {
    const std::scoped_lock lock(mutex_);
    return peak_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
  int peak_ = 0;
};

// Holds bodies back until the test lets them go; opens by itself when the test
// leaves early, so a failed check never leaves the pool waiting forever.
class Gate {
 public:
  ~Gate() { open(); }
  // Opening lasts: bodies that arrive later pass straight through, and a second call changes
  // nothing.
  void open() {
    const std::scoped_lock lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Opens the gate when the scope ends, before what waits on it is torn down.
struct OpenOnExit {
  // Declare this after the dispatcher or pool. Destruction runs in reverse, so the gate opens
  // first; the other way round, the destructor would wait for bodies that nobody lets go.
  Gate& gate;
  ~OpenOnExit() { gate.open(); }
};

void expect_reply(const Reply& reply, Reply::Kind kind, const std::string& body) {
  EXPECT_EQ(reply.kind, kind) << reply.body;
  EXPECT_EQ(reply.body, body);
}

Call call_with(std::string name, const std::string& arguments) {
  return Call{.name = std::move(name), .payload = json::parse(arguments)};
}

class DispatcherTest : public testing::Test {
 protected:
  test::RecordingApp app;
  Replies replies;  // outlives the dispatcher, whose pool may still answer
  Dispatcher dispatcher{nullptr, app};
};

TEST_F(DispatcherTest, OnlyTheExactWholeNameMatches) {
  int ran = 0;
  dispatcher.add_sync("boot", [&](CommandContext&, const Args&) -> Outcome {
    ++ran;
    return json::object();
  });
  int id = 0;
  for (const std::string name : {"Boot", "boot ", "boo", " boot", ""}) {
    SCOPED_TRACE(name);
    // An unknown name makes dispatch return false, yet the reply is still sent, and before the
    // return; that is why the list can be read below without waiting.
    EXPECT_FALSE(dispatcher.dispatch(Call{.name = name}, replies.to(id)));
    const auto reply = replies.all().at(static_cast<std::size_t>(id++)).second;
    expect_reply(reply, Reply::Kind::Text, "Command " + name + " not found");
  }
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(dispatcher.dispatch(Call{.name = "boot"}, replies.to(id)));
  EXPECT_EQ(ran, 1);
}

TEST_F(DispatcherTest, ASyncCommandAnswersOnTheCallingThreadBeforeReturning) {
  std::thread::id ran_on;
  dispatcher.add_sync("machine", [&](CommandContext&, const Args&) -> Outcome {
    ran_on = std::this_thread::get_id();
    return json{{"totalMemory", 8}};
  });
  EXPECT_TRUE(dispatcher.dispatch(Call{.name = "machine"}, replies.to(0)));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  expect_reply(replies.only(), Reply::Kind::Value, R"({"totalMemory":8})");
}

TEST_F(DispatcherTest, AnAsyncBodyRunsOffTheCallingThread) {
  std::atomic<std::thread::id> ran_on;
  dispatcher.add_async("changelog", [&](CommandContext&, const Args&) -> Outcome {
    ran_on = std::this_thread::get_id();
    return json::array({"1.0"});
  });
  EXPECT_TRUE(dispatcher.dispatch(Call{.name = "changelog"}, replies.to(0)));
  ASSERT_TRUE(replies.wait_for(1));
  EXPECT_NE(ran_on.load(), std::this_thread::get_id());
  expect_reply(replies.only(), Reply::Kind::Value, R"(["1.0"])");
}

// What handlers return or throw, as the page receives it; sync and async alike.
TEST_F(DispatcherTest, OutcomesBecomeExactlyOneReply) {
  struct Case {
    const char* name;
    std::function<Outcome()> body;
    Reply::Kind kind;
    std::string reply;
  };
  // Failures come in three shapes: error_key leaves the detail null, error_text fills it, and a
  // bare string goes out as plain text. A thrown exception gets the code unknown with what() as
  // its detail; for a thrown int, which has no text of its own, a fixed sentence stands in.
  const std::vector<Case> cases = {
      {"nothing", [] { return Outcome(json(nullptr)); }, Reply::Kind::Value, "null"},
      {"value",
       [] {
         return Outcome(json{{"a", 1}});
       },
       Reply::Kind::Value, R"({"a":1})"},
      {"key", [] { return Outcome(std::unexpected(error_key("launch.alreadyRunning"))); }, Reply::Kind::Error,
       R"({"code":"launch.alreadyRunning","detail":null})"},
      {"detail", [] { return Outcome(std::unexpected(error_text("cape.failed", "HTTP 500"))); }, Reply::Kind::Error,
       R"({"code":"cape.failed","detail":"HTTP 500"})"},
      {"plain", [] { return Outcome(std::unexpected(std::string("invalid args"))); }, Reply::Kind::Text,
       "invalid args"},
      {"throws", []() -> Outcome { throw std::runtime_error("boom"); }, Reply::Kind::Error,
       R"({"code":"unknown","detail":"boom"})"},
      {"throws_other", []() -> Outcome { throw 42; }, Reply::Kind::Error,
       R"({"code":"unknown","detail":"the command ended abnormally"})"},
  };
  for (const auto& c : cases) {
    for (const bool async : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (async ? " async" : " sync"));
      Replies one;
      {
        // A new dispatcher and Replies for each run keep the sync and async handlers of one name
        // apart. The destructor serves as the wait for the async body, so the reply can be read
        // right after the scope.
        Dispatcher local{nullptr, app};
        const auto handler = [&c](CommandContext&, const Args&) { return c.body(); };
        async ? local.add_async(c.name, handler) : local.add_sync(c.name, handler);
        EXPECT_TRUE(local.dispatch(Call{.name = c.name}, one.to(0)));
      }  // the pool has run every body once it is gone
      expect_reply(one.only(), c.kind, c.reply);
    }
  }
}

TEST_F(DispatcherTest, AMissingArgumentStopsTheCommandBeforeItsWork) {
  dispatcher.add_sync("open_url", [](CommandContext& context, const Args& args) -> Outcome {
    auto url = args.text("url");
    // The absent key gives an error instead of a value, and returning it here ends the handler
    // before the app is asked to open anything.
    if (!url) return std::unexpected(url.error());
    if (auto opened = context.app.open_url(*url); !opened)
      return std::unexpected(error_open("open.failed", opened.error()));
    return json(nullptr);
  });
  EXPECT_TRUE(dispatcher.dispatch(call_with("open_url", R"({"link":"https://example.org"})"), replies.to(0)));
  expect_reply(replies.only(), Reply::Kind::Text,
               "invalid args `url` for command `open_url`: command open_url missing required key url");
  EXPECT_TRUE(app.opened.empty());
}

TEST_F(DispatcherTest, TwoAsyncCallsRunTogetherAndEachGetsItsOwnAnswer) {
  Counter started;
  dispatcher.add_async("capes", [&](CommandContext&, const Args& args) -> Outcome {
    auto refresh = args.boolean("refresh");
    if (!refresh) return std::unexpected(refresh.error());
    started.add(1);
    // The count reaches 2 only with both bodies under way. If the calls ran one after the other,
    // the first would sit here until the hang guard ran out, and the test would fail.
    if (!started.wait_for(2)) return json("alone");  // neither finishes before the other has begun
    return json{{"refreshed", *refresh}};
  });
  dispatcher.dispatch(call_with("capes", R"({"refresh":true})"), replies.to(1));
  dispatcher.dispatch(call_with("capes", R"({"refresh":false})"), replies.to(2));
  ASSERT_TRUE(replies.wait_for(2));
  // The two replies may arrive in either order, so they are sorted by id before the comparison.
  std::map<int, std::string> bodies;
  for (const auto& [id, reply] : replies.all()) bodies.emplace(id, reply.body);
  EXPECT_EQ(bodies, (std::map<int, std::string>{{1, R"({"refreshed":true})"}, {2, R"({"refreshed":false})"}}));
}

TEST_F(DispatcherTest, DroppingTheDispatcherStillAnswersEveryAcceptedCall) {
  // Gate, counter and replies live outside the inner scope because the bodies still use them while
  // the dispatcher is being destroyed.
  Gate gate;
  Counter started;
  Replies late;
  {
    Dispatcher local{nullptr, app};
    OpenOnExit open_on_exit{gate};
    local.add_async("pack_list", [&](CommandContext&, const Args&) -> Outcome {
      started.add(1);
      gate.wait();
      return json::array();
    });
    for (int id = 0; id < 3; ++id) local.dispatch(Call{.name = "pack_list"}, late.to(id));
    // This makes sure that the three calls are inside their bodies, held at the gate, when the
    // scope ends.
    EXPECT_TRUE(started.wait_for(3));
  }  // the gate opens first, then the dispatcher waits for the bodies in flight
  EXPECT_EQ(late.all().size(), 3u);
}

TEST(CallTest, HeadersAreFoundWhateverTheirCase) {
  const Call call{.name = "install_pack", .payload = RawBody{"PK"}, .headers = {{"x-name", "my%20pack.zip"}}};
  EXPECT_EQ(call.header("x-name"), "my%20pack.zip");
  // The name is stored in lower case and the lookup ignores case, but it compares whole names: the
  // shorter "x-nam" must not match.
  EXPECT_EQ(call.header("X-Name"), "my%20pack.zip");
  EXPECT_EQ(call.header("x-nam"), std::nullopt);
}

// Reads one argument the way a handler would and shows the result as text.
enum class Kind { Text, Boolean, Integer, Unsigned, Value, OptionalText, OptionalBoolean, OptionalInteger };

std::string read(const Args& args, Kind kind, std::string_view key) {
  const auto show = [](const auto& result) -> std::string {
    if (!result) return "error: " + result.error();
    // The optional readers return an optional inside the result, which this detects at compile
    // time. An absent value then shows as "empty", while a failed read has already been shown as
    // its error text.
    if constexpr (requires { result->has_value(); }) {
      if (!result->has_value()) return "empty";
      return json(**result).dump();
    } else {
      // Dumping as JSON keeps types apart: a string comes out with its quotes, so the text "1"
      // cannot pass for the number 1.
      return json(*result).dump();
    }
  };
  switch (kind) {
    case Kind::Text:
      return show(args.text(key));
    case Kind::Boolean:
      return show(args.boolean(key));
    case Kind::Integer:
      return show(args.integer(key));
    case Kind::Unsigned:
      return show(args.unsigned_integer(key));
    case Kind::Value:
      return show(args.value(key));
    case Kind::OptionalText:
      return show(args.optional_text(key));
    case Kind::OptionalBoolean:
      return show(args.optional_boolean(key));
    case Kind::OptionalInteger:
      return show(args.optional_integer(key));
  }
  return "";
}

TEST(ArgsTest, ValuesAndRejectionTexts) {
  struct Case {
    const char* payload;
    Kind kind;
    const char* key;
    std::string result;
  };
  const std::string e = "error: invalid args `k` for command `cmd`: ";
  // A fraction, or a form such as 2.0, is a wrong type for an integer, while an integer out of
  // range is a wrong value: -1 for u64, or 9223372036854775808, one above the maximum, for i64.
  // Floating numbers are worded in a short form, with an exponent for 1e16 but written out with .0
  // for 1e15. A payload that is an array or a string counts as having no keys, so an optional
  // reader calls an empty array "empty".
  const std::vector<Case> cases = {
      {R"({"k":"https://a"})", Kind::Text, "k", R"("https://a")"},
      {R"({"k":true})", Kind::Boolean, "k", "true"},
      {R"({"k":-3})", Kind::Integer, "k", "-3"},
      {R"({"k":7})", Kind::Integer, "k", "7"},
      {R"({"k":9223372036854775807})", Kind::Integer, "k", "9223372036854775807"},
      {R"({"k":18446744073709551615})", Kind::Unsigned, "k", "18446744073709551615"},
      {R"({"k":{"a":[1]}})", Kind::Value, "k", R"({"a":[1]})"},
      {R"({"k":null})", Kind::Value, "k", "null"},
      {R"({"k":"x","extra":1,"other":{}})", Kind::Text, "k", R"("x")"},
      // missing keys, also when the payload is no object at all
      {R"({})", Kind::Text, "k", e + "command cmd missing required key k"},
      {R"({"K":"x"})", Kind::Text, "k", e + "command cmd missing required key k"},
      {R"({})", Kind::Value, "k", e + "command cmd missing required key k"},
      {R"([1,2])", Kind::Boolean, "k", e + "command cmd missing required key k"},
      {R"("k")", Kind::Text, "k", e + "command cmd missing required key k"},
      // wrong types, worded as the JSON reader words them
      {R"({"k":"yes"})", Kind::Boolean, "k", e + R"(invalid type: string "yes", expected a boolean)"},
      {R"({"k":5})", Kind::Text, "k", e + "invalid type: integer `5`, expected a string"},
      {R"({"k":-5})", Kind::Text, "k", e + "invalid type: integer `-5`, expected a string"},
      {R"({"k":null})", Kind::Text, "k", e + "invalid type: null, expected a string"},
      {R"({"k":null})", Kind::Boolean, "k", e + "invalid type: null, expected a boolean"},
      {R"({"k":1.5})", Kind::Integer, "k", e + "invalid type: floating point `1.5`, expected i64"},
      {R"({"k":2.0})", Kind::Integer, "k", e + "invalid type: floating point `2.0`, expected i64"},
      {R"({"k":1e16})", Kind::Text, "k", e + "invalid type: floating point `1e16`, expected a string"},
      {R"({"k":1e15})", Kind::Text, "k", e + "invalid type: floating point `1000000000000000.0`, expected a string"},
      {R"({"k":-0.0001})", Kind::Text, "k", e + "invalid type: floating point `-0.0001`, expected a string"},
      {R"({"k":1.5e-7})", Kind::Text, "k", e + "invalid type: floating point `1.5e-7`, expected a string"},
      {R"({"k":123456.75})", Kind::Text, "k", e + "invalid type: floating point `123456.75`, expected a string"},
      {R"({"k":2.5e300})", Kind::Text, "k", e + "invalid type: floating point `2.5e300`, expected a string"},
      {R"({"k":0.0})", Kind::Text, "k", e + "invalid type: floating point `0.0`, expected a string"},
      {R"({"k":-1})", Kind::Unsigned, "k", e + "invalid value: integer `-1`, expected u64"},
      {R"({"k":9223372036854775808})", Kind::Integer, "k",
       e + "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"k":{}})", Kind::Text, "k", e + "invalid type: map, expected a string"},
      {R"({"k":[]})", Kind::Boolean, "k", e + "invalid type: sequence, expected a boolean"},
      {R"({"k":true})", Kind::Text, "k", e + "invalid type: boolean `true`, expected a string"},
      {R"({"k":false})", Kind::Integer, "k", e + "invalid type: boolean `false`, expected i64"},
      {R"({"k":"a\"b\\c\nd"})", Kind::Integer, "k", e + R"(invalid type: string "a\"b\\c\nd", expected i64)"},
      {R"({"k":"1"})", Kind::Unsigned, "k", e + R"(invalid type: string "1", expected u64)"},
      // optional values: missing or null is empty, anything else must still fit
      {R"({})", Kind::OptionalText, "k", "empty"},
      {R"({"k":null})", Kind::OptionalText, "k", "empty"},
      {R"([])", Kind::OptionalInteger, "k", "empty"},
      {R"({"k":"play.example.org"})", Kind::OptionalText, "k", R"("play.example.org")"},
      {R"({"k":false})", Kind::OptionalBoolean, "k", "false"},
      {R"({"k":5})", Kind::OptionalText, "k", e + "invalid type: integer `5`, expected a string"},
      {R"({"k":"yes"})", Kind::OptionalBoolean, "k", e + R"(invalid type: string "yes", expected a boolean)"},
      {R"({"k":0.5})", Kind::OptionalInteger, "k", e + "invalid type: floating point `0.5`, expected i64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const Call call = call_with("cmd", c.payload);
    EXPECT_EQ(read(Args("cmd", call), c.kind, c.key), c.result);
  }
}

TEST(ArgsTest, ARawBodyWhereNamedArgumentsAreExpected) {
  const Call call{.name = "pack_use", .payload = RawBody{"PK\x03\x04"}};
  const Args args("pack_use", call);
  // The optional readers fail as well: a raw body is not treated as a missing key, unlike the
  // empty array in the table above.
  for (const Kind kind : {Kind::Text, Kind::Boolean, Kind::Value, Kind::OptionalText, Kind::OptionalInteger}) {
    EXPECT_EQ(read(args, kind, "pack"),
              "error: invalid args `pack` for command `pack_use`: command pack_use expected a value for key pack but "
              "the IPC call used a bytes payload");
  }
}

TEST(BlockingPoolConcurrencyTest, GrowsToItsLimitThenQueuesAndRunsEverythingBeforeItEnds) {
  constexpr int kTasks = 20;
  Gate gate;
  Counter running;
  std::atomic<int> ran{0};
  std::size_t threads = 0;
  {
    BlockingPool pool(3);
    OpenOnExit open_on_exit{gate};
    for (int i = 0; i < kTasks; ++i) {
      // The task captures by reference, so what it uses lives outside the scope of the pool:
      // queued tasks still run during the pool's destructor.
      ASSERT_TRUE(pool.submit([&] {
        running.add(1);
        gate.wait();
        ++ran;
        running.add(-1);
      }));
    }
    ASSERT_TRUE(running.wait_for(3));
    // Read while three tasks hold their threads and the other seventeen queue, so it shows the
    // size under load.
    threads = pool.thread_count();
    gate.open();
  }
  EXPECT_EQ(threads, 3u);
  // The peak covers the whole run, so a fourth task at once would show even if it came after the
  // gate opened.
  EXPECT_EQ(running.peak(), 3);
  // Checked after the scope, because the destructor returns once the queued tasks have run.
  EXPECT_EQ(ran, kTasks);
}

TEST(BlockingPoolConcurrencyTest, ATaskThatThrowsDoesNotTakeItsThreadDown) {
  std::atomic<int> ran{0};
  {
    BlockingPool pool(1);
    // With a limit of one thread, the second task can run only if this exception does not leave
    // the pool without a worker.
    ASSERT_TRUE(pool.submit([] { throw std::runtime_error("reply failed"); }));
    ASSERT_TRUE(pool.submit([&] { ++ran; }));
  }
  EXPECT_EQ(ran, 1);
}

// Many calls at once, a part of them held on a gate so the pool is full and the
// rest queue, while sync commands keep taking a lock the bodies take too.
TEST(DispatcherConcurrencyTest, AThousandAsyncCallsAreAllAnsweredOnce) {
  constexpr int kCalls = 1000;
  constexpr int kEvery = 10;  // one call in ten waits at the gate: more than the pool's threads
  test::RecordingApp app;
  Replies replies;
  Guarded<int> shared{LockRank::Capes, 0};
  Gate gate;
  Counter waiting;
  Counter running;
  {
    Dispatcher dispatcher{nullptr, app};
    OpenOnExit open_on_exit{gate};
    dispatcher.add_async("server_ping", [&](CommandContext&, const Args& args) -> Outcome {
      auto id = args.integer("id");
      if (!id) return std::unexpected(id.error());
      running.add(1);
      // Ids 0, 10, 20 and so on stop here, a hundred in all. Id 70 both waits and fails, being a
      // multiple of 10 and of 7.
      if (*id % kEvery == 0) {
        waiting.add(1);
        gate.wait();
      }
      shared.with([](int& n) { ++n; });
      running.add(-1);
      if (*id % 7 == 0) return std::unexpected(error_number("ping.failed", static_cast<std::uint64_t>(*id)));
      return json{{"id", *id}};
    });
    dispatcher.add_sync("server_list", [&](CommandContext&, const Args&) -> Outcome {
      return json(shared.with([](int& n) { return n; }));
    });
    for (int id = 0; id < kCalls; ++id) {
      dispatcher.dispatch(call_with("server_ping", json{{"id", id}}.dump()), replies.to(id));
      // Ids divisible by 50 add a sync call, 20 in all, which brings the expected replies to 1020.
      // They share the id -1, so the tally per id can skip them.
      if (id % 50 == 0) dispatcher.dispatch(Call{.name = "server_list"}, replies.to(-1));
    }
    // The pool fills up with waiting calls and starts no more than its limit.
    ASSERT_TRUE(waiting.wait_for(static_cast<int>(BlockingPool::kDefaultThreads)));
    // Opened once as many bodies wait as the pool has threads; any earlier, the peak checked below
    // might stay under the limit.
    gate.open();
    ASSERT_TRUE(replies.wait_for(kCalls + kCalls / 50));
  }
  EXPECT_EQ(running.peak(), static_cast<int>(BlockingPool::kDefaultThreads));
  // Without the lock, increments from several threads could overwrite each other and the sum would
  // fall short of 1000.
  EXPECT_EQ(shared.with([](int& n) { return n; }), kCalls);

  std::map<int, int> times;
  for (const auto& [id, reply] : replies.all()) {
    if (id < 0) continue;
    ++times[id];
    // The same rule as in the handler: id 14 expects an error whose detail is the string "14", and
    // id 15 the value {"id":15}.
    if (id % 7 == 0) {
      expect_reply(reply, Reply::Kind::Error, R"({"code":"ping.failed","detail":")" + std::to_string(id) + R"("})");
    } else {
      expect_reply(reply, Reply::Kind::Value, R"({"id":)" + std::to_string(id) + "}");
    }
  }
  // The size catches an id without an answer, and the loop below an id answered twice.
  ASSERT_EQ(times.size(), static_cast<std::size_t>(kCalls));
  for (const auto& [id, count] : times) EXPECT_EQ(count, 1) << id;
}

}  // namespace
}  // namespace tesk::core

namespace tesk::core {
namespace {

// Calls of a command with a limit beyond it wait without a thread of the pool:
// another command still runs at once, and every call is answered once, also
// when the dispatcher goes while some wait.
TEST(DispatcherConcurrencyTest, ALimitedCommandWaitsForItselfAndLeavesThePoolToOthers) {
  constexpr int kCalls = 200;
  constexpr std::size_t kAtOnce = 3;
  test::RecordingApp app;
  Replies pings;
  Replies quick;
  Gate gate;
  Counter running;
  {
    Dispatcher dispatcher{nullptr, app};
    OpenOnExit open_on_exit{gate};
    dispatcher.add_async(
        "server_ping",
        [&](CommandContext&, const Args& args) -> Outcome {
          // Counts bodies that run, not calls accepted, so it stays at 3 while the other 197 calls
          // wait.
          running.add(1);
          gate.wait();
          running.add(-1);
          return json{{"id", *args.integer("id")}};
        },
        kAtOnce);
    dispatcher.add_async("skin_library", [](CommandContext&, const Args&) -> Outcome { return json::array(); });
    for (int id = 0; id < kCalls; ++id)
      dispatcher.dispatch(call_with("server_ping", json{{"id", id}}.dump()), pings.to(id));
    ASSERT_TRUE(running.wait_for(static_cast<int>(kAtOnce)));
    // If the waiting pings took up pool threads, this call would queue behind them and the next
    // wait would run into the hang guard.
    dispatcher.dispatch(Call{.name = "skin_library"}, quick.to(-1));
    ASSERT_TRUE(quick.wait_for(1));
    // The gate is still closed, so no ping can have finished when the other command answers.
    EXPECT_TRUE(pings.all().empty());
    gate.open();
    ASSERT_TRUE(pings.wait_for(kCalls));
  }
  // Checked after the 200 calls are done: the limit has to hold while finished calls let waiting
  // ones in, not just at the start.
  EXPECT_EQ(running.peak(), static_cast<int>(kAtOnce));
  std::map<int, int> times;
  for (const auto& [id, reply] : pings.all()) {
    ++times[id];
    expect_reply(reply, Reply::Kind::Value, R"({"id":)" + std::to_string(id) + "}");
  }
  ASSERT_EQ(times.size(), static_cast<std::size_t>(kCalls));
  for (const auto& [id, count] : times) EXPECT_EQ(count, 1) << id;

  // The second half drops the dispatcher while calls wait for their turn. Of ten calls three are
  // in their bodies and seven have not started when the scope ends.
  Replies dropped;
  Gate held;
  Counter started;
  {
    Dispatcher dispatcher{nullptr, app};
    OpenOnExit open_on_exit{held};
    dispatcher.add_async(
        "server_ping",
        [&](CommandContext&, const Args&) -> Outcome {
          started.add(1);
          held.wait();
          return json(nullptr);
        },
        kAtOnce);
    for (int id = 0; id < 10; ++id) dispatcher.dispatch(Call{.name = "server_ping"}, dropped.to(id));
    ASSERT_TRUE(started.wait_for(static_cast<int>(kAtOnce)));
  }
  std::map<int, int> answers;
  // Counts the answers per id without looking at what they say, so one reply for each of the ten
  // calls is the whole demand here.
  for (const auto& [id, reply] : dropped.all()) ++answers[id];
  EXPECT_EQ(answers.size(), 10u);
  for (const auto& [id, count] : answers) EXPECT_EQ(count, 1) << id;
}

}  // namespace
}  // namespace tesk::core
