#pragma once
// The skin commands on a back end in temporary folders, with the sign-in
// chain, the profile service and the texture host on loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "accounts/fake_services.h"
#include "accounts/store.h"
#include "content/skins/skin_commands.h"
#include "content/skins/skin_index.h"
#include "core/text.h"
#include "support/command_fixture.h"
#include "support/png_maker.h"

namespace tesk::content::skins {

// A 64 x height skin whose visible pixels follow the seed; fully transparent
// pixels carry `hidden` as their colour.
inline std::string skin_png(std::uint32_t seed, std::uint32_t height = 64, std::uint32_t hidden = 0) {
  return test::rgba_png(64, height, [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    if (y < 8 && x < 8) return hidden & 0xFFFFFF00u;  // a transparent corner
    const std::uint32_t red = (x * 4 + seed * 37) & 0xFF;
    const std::uint32_t green = (y * 4 + seed * 11) & 0xFF;
    return (red << 24) | (green << 16) | ((seed & 0xFF) << 8) | 0xFF;
  });
}

class SkinCommandsFixture : public test::CommandFixture {
 protected:
  void SetUp() override {
    start();
    services_ = std::make_shared<SkinServices>();
    services_->endpoints = sign_in_.endpoints();
    services_->endpoints.texture_host = "textures.test";
    services_->endpoints.texture_base = textures_.url("");
    dispatcher_ = std::make_unique<core::Dispatcher>(core_, app_);
    register_skin_commands(*dispatcher_, services_);
  }

  nlohmann::ordered_json add(const std::string& name, const std::string& png, nlohmann::json slim = nullptr) {
    return value_of(call("skin_add", {{"name", name}, {"pngBase64", core::base64_encode(png)}, {"slim", slim}}));
  }

  static nlohmann::json error_of(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return nlohmann::json::parse(reply.body);
  }
  static nlohmann::json key(std::string_view code) { return {{"code", code}, {"detail", nullptr}}; }

  std::filesystem::path skins() const { return data() / "skins"; }

  void add_offline_account(const std::string& name) {
    auto store = core_->accounts->lock();
    ASSERT_TRUE(accounts::add_offline_entry(*store, name));
  }
  void add_microsoft_account(const std::string& access_token) {
    auto store = core_->accounts->lock();
    // As a sign-in does before it stores tokens (here the key file answers at once).
    ASSERT_TRUE(store->protection->settle_key({}));
    ASSERT_TRUE(accounts::upsert_account(
        *store, accounts::Account{"Steve", "0123456789abcdef0123456789abcdef", sign_in_.ms_refresh, access_token,
                                  accounts::AccountKind::Microsoft, accounts::AccountState::Online}));
  }

  accounts::FakeSignInServices sign_in_;
  test::LoopbackHttpServer textures_;
  std::shared_ptr<SkinServices> services_;
};

}  // namespace tesk::content::skins
