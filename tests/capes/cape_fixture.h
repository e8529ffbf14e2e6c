/*
 * Points the back end at the fake through environment variables set in the constructor, then, in
 * SetUp, installs the cape routes and registers the same player with the fake and with the account
 * store. Tests drive commands through helpers such as capes() and upload(), and inspect results
 * through the replies, the fake's request log or the state in core_. Helpers that touch shared
 * state in core_ take its lock for as long as they use it.
 */
#pragma once
// A back end on temporary folders whose online service, session-server join
// and texture host are the loopback fake with its cape routes, and a
// Microsoft account the fake knows.

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "accounts/store.h"
#include "capes/capes_state.h"
#include "capes/view_json.h"
#include "core/text.h"
#include "fakes/online/cape_service.h"
#include "fakes/online/online_fake.h"
#include "support/command_fixture.h"
#include "support/zip_maker.h"

namespace tesk::capes {

inline constexpr const char* kSteveUuid = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
inline constexpr const char* kSteveToken = "steve-game-token";

// The PNG signature and a few bytes: all the back end looks at.
inline std::string fake_png(const std::string& marker) { return std::string("\x89PNG\r\n\x1a\n", 8) + marker; }

class CapeFixture : public test::CommandFixture {
 protected:
  CapeFixture()
      : online_env_("TESK_ONLINE_URL", fake_.base_url().c_str()),
        join_env_("TESK_JOIN_URL", fake_.join_url().c_str()),
        texture_env_("TESK_TEXTURE_URL", fake_.texture_base().c_str()),
        game_root_env_("TESK_GAME_ROOT", (dir_ / "game").c_str()) {}

  void SetUp() override {
    CommandFixture::SetUp();
    service_ = test::online::install_cape_routes(fake_);
    fake_.add_player("Steve", kSteveUuid, kSteveToken);
    // The account holds the UUID without dashes while the fake gets kSteveUuid with them; the
    // digits and the token must stay the same on both sides.
    add_account(
        {"Steve", "0f1e2d3c4b5a49788695a4b3c2d1e0f9", "refresh", kSteveToken, accounts::AccountKind::Microsoft});
  }

  // The new account becomes the current one unless the caller passes false. The name has to be
  // copied into current before the account is moved into the list.
  void add_account(accounts::Account account, bool current = true) {
    auto store = core_->accounts->lock();
    if (current) store->current = account.name;
    store->accounts.push_back(std::move(account));
  }
  void make_current(const std::string& name) { core_->accounts->lock()->current = name; }

  std::filesystem::path game_root() const { return dir_ / "game"; }
  std::filesystem::path cape_cache() const { return data() / "cache" / "cape"; }

  void add_client_jar() {
    test::ZipMaker zip(game_root() / "minecraft" / "TeskClient_special.jar");
    // The matching cape key is the entry path without "assets/minecraft/", behind "builtin:":
    // builtin:tesk/cosmetics/cape/flag/japan.png.
    zip.file("assets/minecraft/tesk/cosmetics/cape/flag/japan.png", fake_png("japan"));
    zip.close();
  }

  nlohmann::json capes(bool refresh) {
    return nlohmann::json::parse(value_of(call("capes", {{"refresh", refresh}})).dump());
  }

  // A reply of the wrong kind is recorded as a failure but does not stop the helper, which still
  // parses the body; a body that is not JSON then throws.
  static nlohmann::json error_of(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return nlohmann::json::parse(reply.body);
  }
  // An error object without a code gives an empty string, so a comparison with an expected code
  // fails instead of throwing.
  static std::string code_of(const core::Reply& reply) { return error_of(reply).value("code", ""); }

  // The remembered view, as the memory holds it.
  std::optional<std::string> remembered() {
    // The lock is held until the view is serialized. Account and view are joined in one string, so
    // a single comparison notices a change in either.
    auto cache = core_->capesCache->lock();
    if (!cache->remembered) return std::nullopt;
    return cache->remembered->account + " " + serialize_capes_view(cache->remembered->view);
  }

  std::vector<test::online::LoggedEvent> requests(const std::string& method, const std::string& path) const {
    std::vector<test::online::LoggedEvent> out;
    for (auto& event : fake_.log())
      if (event.kind == "request" && event.method == method && event.path == path) out.push_back(event);
    return out;
  }

  nlohmann::json upload(const std::string& name, const std::string& png, const std::string& request_id) {
    return {{"account", "Steve"}, {"name", name}, {"pngBase64", core::base64_encode(png)}, {"requestId", request_id}};
  }

  // Must stay declared before the ScopedEnv members: members are initialised in declaration order,
  // and those take their URLs from this one.
  test::online::OnlineFake fake_;
  std::shared_ptr<test::online::CapeService> service_;
  test::ScopedEnv online_env_;
  test::ScopedEnv join_env_;
  test::ScopedEnv texture_env_;
  test::ScopedEnv game_root_env_;
};

}  // namespace tesk::capes
