#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cape_fixture.h"

namespace tesk::capes {
namespace {

using json = nlohmann::json;

class CapeConcurrencyTest : public CapeFixture {
 protected:
  // Dispatches every call at once and waits for all the answers.
  std::vector<core::Reply> call_all(const std::vector<core::Call>& calls) {
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::optional<core::Reply>> replies(calls.size());
    std::size_t done = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      dispatcher_->dispatch(calls[i], [&, i](core::Reply reply) {
        const std::scoped_lock lock(mutex);
        replies[i] = std::move(reply);
        ++done;
        answered.notify_all();
      });
    }
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return done == calls.size(); });
    std::vector<core::Reply> out;
    for (auto& reply : replies) out.push_back(std::move(*reply));
    return out;
  }
};

TEST_F(CapeConcurrencyTest, CapeCommandsOverlap) {
  add_client_jar();
  ASSERT_EQ(capes(true)["mode"], "library");
  std::vector<core::Call> calls;
  for (int i = 0; i < 4; ++i) {
    const std::string id = "6a1f3b2c-9d4e-4f5a-8b6c-7d8e9f0a1b2" + std::to_string(i);
    calls.push_back({"upload_cape", upload("Cape " + std::to_string(i), fake_png(std::to_string(i)), id), {}});
    calls.push_back({"capes", json{{"refresh", true}}, {}});
    calls.push_back({"cape_image", json{{"key", "builtin:tesk/cosmetics/cape/flag/japan.png"}}, {}});
    calls.push_back({"wear_cape", json{{"key", "none"}}, {}});
  }
  const auto replies = call_all(calls);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // Two selections at once may meet the same revision; the service refuses the later one.
    if (calls[i].name == "wear_cape" && replies[i].kind == core::Reply::Kind::Error) {
      EXPECT_EQ(code_of(replies[i]), "cape.conflict");
      continue;
    }
    EXPECT_EQ(replies[i].kind, core::Reply::Kind::Value) << calls[i].name << " " << replies[i].body;
  }
  // One session served them all, and every upload is in the library now.
  EXPECT_EQ(fake_.count("handshake"), 1U);
  const json last = capes(true);
  EXPECT_EQ(last["mode"], "library");
  std::size_t custom = 0;
  for (const json& item : last["items"]) custom += item["group"] == "custom" ? 1 : 0;
  EXPECT_EQ(custom, 4U);
}

}  // namespace
}  // namespace tesk::capes
