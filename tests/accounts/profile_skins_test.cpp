// A Microsoft profile's skin: where it may come from, the cached copy and head
// after a sign-in, and the upload of a new one.

#include "accounts/profile_skins.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "accounts/skins.h"
#include "accounts/view.h"
#include "core/digest.h"
#include "core/files.h"
#include "fakes/loopback_http_server.h"
#include "support/temp_dir.h"

namespace tesk::accounts {
namespace {

using nlohmann::json;
using test::FakeRequest;
using test::FakeResponse;

// The picture is opaque white apart from its red channel: all bytes start at 255, then every
// fourth one from index 0 takes the given value. Two reds therefore encode to different PNGs, so a
// digest tells which skin ended up on disk.
std::string skin_png(std::uint8_t red) {
  RgbaImage image{64, 32, std::vector<std::uint8_t>(64 * 32 * 4, 255)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i] = red;
  return encode_png_rgba(image).value();
}

// An accepted URL is rebuilt rather than passed on: http becomes https, the host comes out in
// lower case and the query stays. The refused ones cover a host that merely begins with the right
// name, a foreign host, user info before the right host, another scheme and text that does not
// parse.
TEST(ProfileSkinUrlTest, OnlyTheTextureHostAndAlwaysHttps) {
  const MicrosoftEndpoints endpoints;
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"http://textures.minecraft.net/texture/ab12", "https://textures.minecraft.net/texture/ab12"},
      {"https://TEXTURES.minecraft.NET/texture/ab12?x=1", "https://textures.minecraft.net/texture/ab12?x=1"},
      {"https://textures.minecraft.net.evil.test/texture/ab12", std::nullopt},
      {"https://evil.test/texture/ab12", std::nullopt},
      {"https://user:pw@textures.minecraft.net/texture/ab12", std::nullopt},
      {"ftp://textures.minecraft.net/texture/ab12", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(profile_skin_fetch_url(endpoints, url), expected) << url;
}

// Two loopback servers stand in for the texture host and the profile service. A skin URL still has
// to name textures.test to pass the host check, while texture_base sends the request itself to the
// local server.
class ProfileSkinTest : public ::testing::Test {
 protected:
  ProfileSkinTest() : data_env_("TESK_DATA_ROOT", (dir_ / "data").c_str()) {
    endpoints_.texture_host = "textures.test";
    endpoints_.texture_base = textures_.url("");
    endpoints_.minecraft_base = minecraft_.url("");
  }

  // This must stay above data_env_, whose initialiser reads it; members are built in the order
  // they are declared.
  test::TempDir dir_;
  test::ScopedEnv data_env_;
  test::LoopbackHttpServer textures_;
  test::LoopbackHttpServer minecraft_;
  MicrosoftEndpoints endpoints_;
};

TEST_F(ProfileSkinTest, ARefreshStoresTheSkinAndItsHeadAndAFailureKeepsThemBoth) {
  textures_.route("GET", "/skin/new", FakeResponse::text(200, skin_png(10)));
  textures_.route("GET", "/skin/broken", FakeResponse::text(200, "not a png"));
  // The body is a perfectly good PNG, so the 404 status alone has to be enough to refuse it.
  textures_.route("GET", "/skin/gone", FakeResponse::text(404, skin_png(20)));

  // A file that cannot be read hashes like an empty string, but the path itself is dereferenced
  // unchecked, so the name must be one that yields a path.
  const auto digest_of = [](const std::optional<std::filesystem::path>& path) {
    return core::sha256_hex(core::read_file(*path).value_or(""));
  };
  refresh_account_skin(endpoints_, "Steve", "http://textures.test/skin/new");
  EXPECT_EQ(digest_of(profile_skin_path("Steve")), core::sha256_hex(skin_png(10)));
  const auto head = digest_of(head_path("Steve"));
  // Rules out the digest of a missing or empty head, which would let the later comparisons pass
  // without proving anything.
  EXPECT_NE(head, core::sha256_hex(""));

  // One URL for each way to fail: a host that is not allowed, an answer that is no picture, and an
  // error status. After each, the skin and head from the first refresh must still be in place.
  for (const char* url :
       {"http://other.test/skin/new", "http://textures.test/skin/broken", "http://textures.test/skin/gone"}) {
    refresh_account_skin(endpoints_, "Steve", std::string(url));
    EXPECT_EQ(digest_of(profile_skin_path("Steve")), core::sha256_hex(skin_png(10))) << url;
    EXPECT_EQ(digest_of(head_path("Steve")), head) << url;
  }
  // Without a URL nothing is fetched. The three requests counted below are new, broken and gone.
  refresh_account_skin(endpoints_, "Steve", std::nullopt);
  EXPECT_EQ(textures_.request_count(), 3U);  // the other host was never asked
}

TEST_F(ProfileSkinTest, TheUploadSendsOneMultipartBody) {
  std::vector<FakeRequest> seen;
  // The handler keeps a copy of each request, so the headers and body can be examined after the
  // upload has returned.
  minecraft_.route("POST", "/minecraft/profile/skins", [&](const FakeRequest& request) {
    seen.push_back(request);
    FakeResponse answer = FakeResponse::text(
        200, json{{"skins", {{{"state", "ACTIVE"}, {"url", "http://textures.test/skin/up"}}}}}.dump());
    return answer;
  });
  const std::string png = skin_png(40);
  // The last argument picks the model: true sends the variant "slim", false sends "classic", as
  // the final check shows.
  const auto uploaded = upload_account_skin(endpoints_, "mc-token", png, true);
  ASSERT_TRUE(uploaded.has_value()) << uploaded.error().code;
  EXPECT_EQ(*uploaded, "http://textures.test/skin/up");

  ASSERT_EQ(seen.size(), 1U);
  const auto& request = seen[0];
  EXPECT_EQ(request.header("Authorization"), "Bearer mc-token");
  EXPECT_EQ(request.header("Accept"), "application/json");
  const std::string type = request.header("Content-Type").value_or("");
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=----TeskLauncher")) << type;
  const std::string boundary = type.substr(type.find('=') + 1);
  // The fixed part "----TeskLauncher" is 16 characters long and 16 lower-case hex digits follow
  // it, which is why the search for a foreign character starts at index 16.
  EXPECT_EQ(boundary.size(), 16U + 16U);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef", 16), std::string::npos);
  // The body is compared byte for byte. Each part opens with two dashes and the boundary, an empty
  // line parts headers from content, and the two extra dashes after the last boundary close the
  // body.
  EXPECT_EQ(request.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"variant\"\r\n\r\nslim\r\n--" +
                              boundary +
                              "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"skin.png\"\r\n"
                              "Content-Type: image/png\r\n\r\n" +
                              png + "\r\n--" + boundary + "--\r\n");
  EXPECT_NE(skin_upload_body("b", png, false).find("\r\n\r\nclassic\r\n"), std::string::npos);
}

TEST_F(ProfileSkinTest, UploadAnswersBecomeKeys) {
  struct Case {
    FakeResponse answer;
    std::optional<core::CommandError> error;
    std::optional<std::string> url;
  };
  // The 413 and 400 answers share one key, and a status without a key of its own is reported with
  // its number as detail. A 2xx answer counts as a success even when its body holds no readable
  // skin; the URL is then absent.
  const std::vector<Case> cases = {
      {FakeResponse::text(413, ""), core::CommandError{"skin.rejected", std::nullopt}, std::nullopt},
      {FakeResponse::text(400, "{}"), core::CommandError{"skin.rejected", std::nullopt}, std::nullopt},
      {FakeResponse::text(401, ""), core::CommandError{"skin.expired", std::nullopt}, std::nullopt},
      {FakeResponse::text(429, ""), core::CommandError{"skin.tooOften", std::nullopt}, std::nullopt},
      {FakeResponse::text(500, ""), core::CommandError{"skin.uploadFailed", "HTTP 500"}, std::nullopt},
      {FakeResponse::text(200, ""), std::nullopt, std::nullopt},
      {FakeResponse::text(204, "<html>"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    minecraft_.route("POST", "/minecraft/profile/skins", c.answer);
    const auto uploaded = upload_account_skin(endpoints_, "t", skin_png(1), false);
    if (c.error) {
      ASSERT_FALSE(uploaded.has_value()) << c.answer.status;
      EXPECT_EQ(uploaded.error(), *c.error);
    } else {
      ASSERT_TRUE(uploaded.has_value()) << c.answer.status;
      // The result has two layers: the outer one tells success from error, the inner one whether
      // the answer named a URL.
      EXPECT_EQ(*uploaded, c.url);
    }
  }
  // With the server stopped no HTTP status exists at all, and the failure takes the key for
  // network trouble instead of an upload key.
  minecraft_.stop();
  const auto unreachable = upload_account_skin(endpoints_, "t", skin_png(1), false);
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_EQ(unreachable.error().code, "login.network");
}

}  // namespace
}  // namespace tesk::accounts
