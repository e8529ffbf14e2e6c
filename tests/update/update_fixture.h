/*
 * Supplies the manifests, fake services and small helpers that update tests drive commands with.
 * SetUp gathers the endpoints through services() and registers the commands; a test then sets
 * routes, account and channel, sends a command and reads the reply or the stored offer. Host
 * addresses reach the commands through environment variables, while account, channel and offer
 * live in core_.
 */
#pragma once
// The back end with the update commands wired to loopback services: a stable
// update host, the beta service and the sign-in services, with recorded
// pauses instead of real ones.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/fake_protection.h"
#include "accounts/fake_services.h"
#include "accounts/store.h"
#include "core/digest.h"
#include "fakes/loopback_http_server.h"
#include "game/fake_beta_service.h"
#include "support/command_fixture.h"
#include "update/update_commands.h"
#include "update/update_services.h"
#include "update/update_state.h"

namespace tesk::update {

using nlohmann::json;
using test::FakeRequest;
using test::FakeResponse;

// A manifest of a release whose installer the stable host serves.
inline json stable_manifest(const std::string& version, const std::string& installer_url,
                            const std::string& installer_bytes) {
  // The installer digest and size are computed from the given bytes, so they agree with a host
  // that serves those bytes. The package digest and size are fixed values.
  return {{"latestVersion", version},
          {"required", false},
          {"downloadUrl", "https://files.example.net/TeskLauncher-" + version + ".zip"},
          {"sha256", std::string(64, 'a')},
          {"size", 1234},
          {"changelog", json::array({"+ faster start", "* fixed the tray"})},
          {"installer",
           {{"url", installer_url}, {"sha256", core::sha256_hex(installer_bytes)}, {"size", installer_bytes.size()}}},
          {"platform", "linux-x64"}};
}

class UpdateFixture : public test::CommandFixture {
 protected:
  // Runs before SetUp, so both variables are already overridden when the commands are registered.
  UpdateFixture() : update_clear_("TESK_UPDATE_URL", nullptr), changelog_clear_("TESK_CHANGELOG_URL", nullptr) {}

  void SetUp() override {
    // The base goes first because rewire() dereferences its dispatcher_. Calling rewire() here
    // rather than in the constructor also lets a derived class's services() take effect.
    CommandFixture::SetUp();
    rewire();
  }

  // Registers the update commands again with the services as they stand.
  void rewire() { register_update_commands(*dispatcher_, std::make_shared<const UpdateServices>(services())); }

  virtual UpdateServices services() {
    accounts::SessionServices sessions;
    sessions.endpoints = sign_in_.endpoints();
    sessions.sleep = [](std::chrono::milliseconds) {};
    // Runs the job on the calling thread, so it has finished when spawn returns.
    sessions.spawn = [](std::function<void()> job) { job(); };
    // The session settings are copied here, so they must be complete before this line.
    UpdateServices services = default_update_services(std::make_shared<const accounts::SessionServices>(sessions));
    services.beta = beta_.endpoints();
    // Records the wait and returns at once. The lambda holds this, so the fixture must outlive the
    // registered commands.
    services.pause = [this](std::chrono::milliseconds wait) {
      const std::scoped_lock lock(mutex_);
      pauses_.push_back(wait);
    };
    return services;
  }

  void serve_stable(FakeResponse answer) {
    host_.route("GET", "/latest.json", std::move(answer));
    set_update_url(host_.url("/latest.json"));
  }
  void set_update_url(const std::string& url) {
    // The old value must be undone before the new one is set. Plain assignment would build the new
    // object first and then destroy the old one, whose restore would wipe out the new value.
    update_env_.reset();
    update_env_ = std::make_unique<test::ScopedEnv>("TESK_UPDATE_URL", url.c_str());
  }
  void set_changelog_url(const std::string& url) {
    changelog_env_.reset();
    changelog_env_ = std::make_unique<test::ScopedEnv>("TESK_CHANGELOG_URL", url.c_str());
  }

  // A signed-in Microsoft account (renewed through the sign-in fakes) as the current one.
  void sign_in_microsoft() {
    sign_in_.answer_refresh_token = false;  // every renewal may use the same refresh token
    auto accounts = core_->accounts->lock();
    accounts->protection = std::make_shared<test::FakeProtection>();
    // Replaces the whole list with one signed-out account, so its first use has to renew the
    // session. The current name set below must match this entry's name.
    accounts->accounts = {accounts::Account{"Steve", uuid(), sign_in_.ms_refresh, "0", accounts::AccountKind::Microsoft,
                                            accounts::AccountState::SignedOut}};
    accounts->current = "Steve";
  }
  std::string uuid() const { return sign_in_.profile["id"]; }

  // A beta manifest of this version, with the service's own package URL.
  json beta_manifest(const std::string& version, const std::string& installer_bytes) {
    // The same digest goes into the URL and the sha256 field, since the check refuses a package
    // URL with a different one.
    const std::string package = std::string(64, 'b');
    return {{"latestVersion", version},
            {"downloadUrl", beta_.url("/v1/beta/launcher/files/sha256/" + package + ".zip")},
            {"sha256", package},
            {"size", 99},
            {"installerObject", {{"sha256", core::sha256_hex(installer_bytes)}, {"size", installer_bytes.size()}}}};
  }

  void use_beta_channel() {
    core_->config.with([](core::Config& config) { config.launcherChannel = "beta"; });
    // The beta service is given the id of the account that sign_in_microsoft() stores, whichever
    // account is current.
    beta_.set_uuid(uuid());
  }

  std::optional<UpdateInfo> pending() {
    // Returns a copy taken under the state's lock, so the caller can inspect it freely.
    return core_->update->with([](const UpdateState& state) { return state.pending; });
  }
  std::vector<std::chrono::milliseconds> pauses() {
    const std::scoped_lock lock(mutex_);
    return pauses_;
  }
  static json error_of(const core::Reply& reply) {
    // An EXPECT, because ASSERT can't be used in a function that returns a value; parsing still
    // goes ahead after a mismatch.
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return json::parse(reply.body);
  }

  accounts::FakeSignInServices sign_in_;
  game::FakeBetaService beta_;
  test::LoopbackHttpServer host_;
  // Members are destroyed in reverse order, so the per-test values below are undone before these
  // two.
  test::ScopedEnv update_clear_;
  test::ScopedEnv changelog_clear_;
  std::unique_ptr<test::ScopedEnv> update_env_;
  std::unique_ptr<test::ScopedEnv> changelog_env_;
  // Guards pauses_, since a command may run on another thread than the test.
  std::mutex mutex_;
  std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace tesk::update
