#pragma once
// A launcher back end on temporary folders: Core loaded from them, every
// command registered, and a recording shell.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "accounts/token_opening.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "launcher/assembly.h"
#include "support/recording_app.h"
#include "support/sign_in_env.h"
#include "support/temp_dir.h"

namespace tesk::test {

class CommandFixture : public ::testing::Test {
 protected:
  CommandFixture()
      : data_env_("TESK_DATA_ROOT", (dir_ / "data").c_str()),
        game_env_("TESK_GAME_ROOT", nullptr),
        home_env_("HOME", (dir_ / "home").c_str()),
        appdata_env_("APPDATA", nullptr),
        profile_env_("USERPROFILE", nullptr) {}

  void SetUp() override { start(); }

  // (Re)builds the back end from what the data folder holds now.
  void start() {
    dispatcher_.reset();
    core_ = launcher::load_core();
    dispatcher_ = std::make_unique<core::Dispatcher>(core_, app_);
    launcher::register_commands(*dispatcher_);
    // The tokens are read at once here, so each test starts where the page would.
    accounts::open_account_tokens(app_, core_, nullptr);
  }

  // Calls a command and waits for its one answer.
  core::Reply call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return call_with(core::Call{name, std::move(args), {}});
  }

  core::Reply call_with(core::Call call) {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<core::Reply> reply;
    int answers = 0;
    dispatcher_->dispatch(std::move(call), [&](core::Reply r) {
      const std::scoped_lock lock(mutex);
      reply = std::move(r);
      ++answers;
      answered.notify_all();
    });
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return reply.has_value(); });
    EXPECT_EQ(answers, 1);
    return *reply;
  }

  // Dispatches every call at once and waits for all the answers, in order.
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

  static nlohmann::ordered_json value_of(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Value) << reply.body;
    return nlohmann::ordered_json::parse(reply.body);
  }

  std::filesystem::path data() const { return dir_ / "data"; }
  std::filesystem::path config_file() const { return data() / "config" / "Config.json"; }

  TempDir dir_;
  ScopedEnv data_env_;
  ScopedEnv game_env_;
  ScopedEnv home_env_;
  ScopedEnv appdata_env_;
  ScopedEnv profile_env_;
  SignInEnv sign_in_env_;  // a test's Microsoft account renews nowhere but here
  RecordingApp app_;
  std::shared_ptr<core::Core> core_;
  std::unique_ptr<core::Dispatcher> dispatcher_;
};

}  // namespace tesk::test
