// Installs on the blocking pool and a profile switch on the event loop, all at
// once, over one profiles index.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "config_fixture.h"

namespace tesk::community {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ConfigInstallConcurrency : public ConfigFixture {};

TEST_F(ConfigInstallConcurrency, InstallsAndASwitchKeepEveryEntry) {
  for (int n = 1; n <= 9; ++n) library_->set_document(uuid(n), json{{"Name", n}}.dump());
  json_of(install("library", uuid(9), "First", false, uuid(109), uuid(209)));

  std::mutex mutex;
  std::condition_variable answered;
  std::vector<core::Reply> replies;
  const auto start = [&](int n, int file) {
    json args = {{"kind", "library"},
                 {"id", uuid(n)},
                 {"title", "Pack"},
                 {"activate", false},
                 {"fileId", uuid(100 + file)},
                 {"recordId", uuid(200 + file)}};
    dispatcher_->dispatch(core::Call{"install_config", std::move(args), {}}, [&](core::Reply reply) {
      const std::scoped_lock lock(mutex);
      replies.push_back(std::move(reply));
      answered.notify_all();
    });
  };
  // Eight documents, and the first of them twice more.
  for (int n = 1; n <= 8; ++n) start(n, n);
  start(1, 11);
  start(1, 12);
  const auto chosen = json_of(call("use_profile", {{"id", uuid(209)}}));
  EXPECT_EQ(chosen.at(0)["id"], uuid(209));

  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return replies.size() == 10; });
  std::vector<std::string> names;
  for (const auto& reply : replies) {
    ASSERT_EQ(reply.kind, core::Reply::Kind::Value) << reply.body;
    names.push_back(json::parse(reply.body)["name"]);
  }
  const auto index = json::parse(test::read_file(index_file));
  EXPECT_EQ(index["active"], uuid(209));
  EXPECT_EQ(index["profiles"].size(), 9U);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(profiles)) files += entry.path().extension() == ".json" ? 1 : 0;
  EXPECT_EQ(files, 9U);
  // Every copy of one document answers one profile name; the names are free.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()) - names.begin(), 8);
}

}  // namespace
}  // namespace tesk::community
