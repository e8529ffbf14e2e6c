// The carrier killed while commands rewrite every kind of file it keeps: each
// file is its old or its new self afterwards, and the next start removes what
// the cut-short writes left.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "carrier/carrier_process.h"
#include "core/http_client.h"
#include "support/temp_dir.h"

namespace tesk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Our own temporary files anywhere under the folder.
std::vector<std::string> own_temporaries(const fs::path& folder) {
  // Only names ending in .tesk-tmp count, so a temporary that another program left in the folder
  // cannot fail the sweep check.
  std::vector<std::string> found;
  for (const auto& name : leftover_temporaries(folder))
    if (name.ends_with(".tesk-tmp")) found.push_back(name);
  return found;
}

// A small client that posts JSON to the /_cmd/ routes of one carrier. The main thread uses one to
// set up and check, and each storm thread builds its own, so no client is shared between threads.
class Commands {
 public:
  explicit Commands(std::string base) : base_(std::move(base)) {
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
  }
  // The answer's status, or 0 when the carrier did not answer.
  int post(const std::string& name, const json& args, std::string* body = nullptr) {
    core::HttpRequest request;
    request.method = "POST";
    request.url = base_ + "/_cmd/" + name;
    request.body = args.dump();
    request.headers = {{"Content-Type", "application/json"}};
    const auto response = client_.send(request);
    // A request without an answer gives 0, which is no HTTP status, so a storm thread can tell a
    // killed carrier from a command that answered with an error. The body string is left as it
    // was.
    if (!response) return 0;
    if (body != nullptr) *body = response->body;
    return response->head.status;
  }

 private:
  static core::HttpClientOptions options() {
    core::HttpClientOptions options;
    // Both waits are bounded so that a caller cannot hang forever and block the join after the
    // kill.
    options.connect_timeout = 5s;
    options.read_timeout = 30s;
    return options;
  }
  std::string base_;
  core::HttpClient client_{options()};
};

TEST(StoreKillConcurrencyTest, KillsDuringWritesLeaveWholeFilesAndTheNextStartSweeps) {
  TempDir dir;
  const fs::path working = dir / "game" / "game";
  const fs::path selections = working / "tesk" / "cape-selections.properties";
  std::string settings;
  // Two hundred known lines form a prefix that every later rewrite of options.txt must keep; a
  // cut-short or emptied file no longer starts with them.
  for (int i = 0; i < 200; ++i) settings += "setting" + std::to_string(i) + ":" + std::to_string(i) + "\n";
  std::string others;
  for (int i = 0; i < 50; ++i) others += "player-" + std::to_string(i) + ".selected=none\n";
  write_file(working / "options.txt", settings);
  write_file(selections, others);
  for (const char* pack : {"a", "b"})
    write_file(working / "resourcepacks" / pack / "pack.mcmeta", R"({"pack":{"pack_format":1,"description":""}})");
  write_file(working / "screenshots" / "one.png", std::string(300'000, '1'));
  write_file(working / "screenshots" / "two.jpg", std::string(200'000, '2'));
  // What a write cut short by an earlier crash left behind.
  write_file(working / ".options.txt.0123456789abcdef.tesk-tmp", "half");
  // One half-written file lies beside the game's options and one in the carrier's own config
  // folder, so round 0 already shows that the sweep reaches both places.
  write_file(dir / "data" / "config" / ".Config.json.0123456789abcdef.tesk-tmp", "half");

  // The entries come in opposing pairs, so the same files keep changing. Order matters: the setup
  // in round 0 takes storm[3], the one.png backdrop, by its position. Only Kim is added and
  // removed, never Alex.
  const std::vector<std::pair<std::string, json>> storm = {
      {"pack_use", {{"pack", "a"}}},
      {"pack_use", {{"pack", "b"}}},
      {"wear_cape", {{"key", "none"}}},
      {"backdrop_set", {{"path", (working / "screenshots" / "one.png").string()}}},
      {"backdrop_set", {{"path", (working / "screenshots" / "two.jpg").string()}}},
      {"server_add", {{"name", "S"}, {"address", "s.example"}}},
      {"server_remove", {{"address", "s.example"}}},
      {"save_config", {{"config", json::object()}}},
      {"add_offline_account", {{"name", "Kim"}}},
      {"remove_account", {{"name", "Kim"}}},
  };
  // The fixed seed repeats the same kill delays from run to run with the same standard library;
  // how the threads interleave still varies.
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> delay_ms(20, 250);
  constexpr int kRounds = 10;
  // The bound is inclusive: eleven starts for ten kills, so the last kill is also followed by a
  // start that checks the files.
  for (int round = 0; round <= kRounds; ++round) {
    CarrierProcess carrier(dir.path(), {"--port", "0"});
    const auto line = carrier.first_line();
    ASSERT_TRUE(line) << "round " << round << ", standard error:\n" << carrier.error_output();
    // The first line of output has been read by now, so the sweep must be finished before the
    // carrier prints it. Comparing whole vectors makes a failure list the names left over.
    ASSERT_EQ(own_temporaries(dir.path()), std::vector<std::string>{}) << "round " << round;

    // Every file is whole, as the last write left it.
    const std::string options = read_file(working / "options.txt");
    ASSERT_TRUE(options.starts_with(settings)) << "round " << round;
    const std::string packs = options.substr(settings.size());
    // The rest is empty while no pack_use has taken effect, and otherwise exactly one block, for a
    // or for b. Half a block, two blocks or a mix of both fails.
    EXPECT_TRUE(packs.empty() || packs == "resourcePacks:[\"a\"]\nincompatibleResourcePacks:[]\n" ||
                packs == "resourcePacks:[\"b\"]\nincompatibleResourcePacks:[]\n")
        << "round " << round << ": " << packs;
    const std::string chosen = read_file(selections);
    // Only the other players' fifty lines are compared; what a wear_cape may have written after
    // them is not judged.
    ASSERT_TRUE(chosen.starts_with(others)) << "round " << round;
    for (const char* file : {"config/Config.json", "config/Account.json"}) {
      if (fs::exists(dir / "data" / file)) {
        // json::accept returns false for cut-off or empty text instead of throwing, so a damaged
        // file is reported with its name and round.
        EXPECT_TRUE(json::accept(read_file(dir / "data" / file))) << file << " in round " << round;
      }
    }
    Commands commands("http://" + line->substr(std::string_view("http://").size()));
    std::string body;
    // Only the first round sets the account and the backdrop. Later rounds find what survived the
    // kills, which is what the backdrop check below relies on.
    if (round == 0) {
      ASSERT_EQ(commands.post("add_offline_account", {{"name", "Alex"}}, &body), 200) << body;
      ASSERT_EQ(commands.post("backdrop_set", storm[3].second, &body), 200) << body;
    }
    ASSERT_EQ(commands.post("backdrop_image", json::object(), &body), 200);
    // Either picture may have been set last, so the test asks only that there still is one.
    EXPECT_NE(body, "null") << "the backdrop was lost in round " << round;
    ASSERT_EQ(commands.post("server_list", json::object(), &body), 200) << body;
    EXPECT_TRUE(json::accept(body)) << body;
    if (round == kRounds) break;

    std::atomic<bool> stopped{false};
    std::vector<std::thread> callers;
    for (std::size_t t = 0; t < 4; ++t) {
      // t is copied because the loop changes it; the rest is captured by reference, which holds
      // because the threads are joined before the round's variables end.
      callers.emplace_back([&, t] {
        Commands own("http://" + line->substr(std::string_view("http://").size()));
        // A step of 3 shares no factor with the ten commands, so a thread reaches them all if it
        // has time: thread 0 sends 0, 3, 6, 9, 2, 5, 8, 1, 4, 7. The different starts keep the
        // threads on different commands.
        for (std::size_t i = t; !stopped.load(); i += 3)
          if (own.post(storm[i % storm.size()].first, storm[i % storm.size()].second) == 0) return;
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    // The kill comes before the stop flag, so the callers are still sending when it strikes.
    // SIGKILL cannot be caught, so the carrier gets no chance to tidy up.
    carrier.stop(SIGKILL);
    stopped.store(true);
    for (auto& caller : callers) caller.join();
  }
}

}  // namespace
}  // namespace tesk::test
