/*
 * Checks how skin pictures are accepted, identified, turned into a head and stored. The pictures
 * are built in memory as rows of four-byte RGBA pixels, so each expected value can be worked out
 * by hand, and they are encoded to PNG only where the code under test takes bytes. The head tests
 * share one prepared skin and a data root in a temporary folder, which is where the rendered heads
 * and stored skins are then looked for.
 */
#include "accounts/skins.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "accounts/view.h"
#include "support/temp_dir.h"

namespace tesk::accounts {
namespace {

namespace fs = std::filesystem;
using Pixel = std::array<std::uint8_t, 4>;

RgbaImage filled(std::uint32_t width, std::uint32_t height, Pixel colour) {
  RgbaImage image{width, height, {}};
  // The width is widened before the multiplication, so the product is not computed in 32 bits.
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
    image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
  return image;
}

void put(RgbaImage& image, std::uint32_t x, std::uint32_t y, Pixel colour) {
  // Rows lie one after another, four bytes per pixel: in a picture 64 wide, (8, 8) starts at (8 *
  // 64 + 8) * 4 = 2080. The position is not checked, so it must lie inside the picture.
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  for (int c = 0; c < 4; ++c) image.pixels[at + c] = colour[c];
}

Pixel at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

std::string png_of(const RgbaImage& image) {
  auto png = encode_png_rgba(image);
  // A failed encoding is reported here, and the test goes on with an empty string.
  EXPECT_TRUE(png.has_value());
  return png.value_or("");
}

TEST(SkinCheck, AcceptsOnlySkinSizedPngsUpToOneMebibyte) {
  const std::string skin64 = png_of(filled(64, 64, {1, 2, 3, 255}));
  // Zeros after the end of the picture do not stop it from being read, so these two differ only in
  // length: one exactly at the limit, the other a single byte beyond.
  std::string padded = skin64;
  padded.resize(kMaxSkinBytes + 1, '\0');  // still a readable PNG, just too big
  std::string at_limit = skin64;
  at_limit.resize(kMaxSkinBytes, '\0');

  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"64x32", png_of(filled(64, 32, {0, 0, 0, 0})), true},
      {"64x64", skin64, true},
      {"64x64 padded to the limit", at_limit, true},
      {"one byte over the limit", padded, false},
      {"64x48", png_of(filled(64, 48, {9, 9, 9, 255})), false},
      {"128x128", png_of(filled(128, 128, {9, 9, 9, 255})), false},
      {"32x64", png_of(filled(32, 64, {9, 9, 9, 255})), false},
      {"not a PNG", "GIF89a not a picture", false},
      {"truncated PNG", skin64.substr(0, skin64.size() / 2), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both functions must give the same verdict for the same bytes; they differ only in the error
    // key.
    const auto checked = check_skin_png(c.bytes);
    const auto decoded = decode_skin_png(c.bytes);
    // These have to stop the test on a mismatch, because the lines below read the value or the
    // error without asking again.
    ASSERT_EQ(checked.has_value(), c.valid);
    ASSERT_EQ(decoded.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(checked->width, 64U);
      EXPECT_EQ(checked->pixels.size(), std::size_t{64} * checked->height * 4);
    } else {
      EXPECT_EQ(checked.error(), core::error_key("login.invalidSkin"));
      EXPECT_EQ(decoded.error(), core::error_key("skin.invalid"));
    }
  }
}

TEST(SkinCheck, IdIgnoresTheColourOfTransparentPixelsButNotTheSize) {
  RgbaImage a = filled(64, 32, {10, 20, 30, 255});
  RgbaImage b = a;
  // With alpha 0 the two colours cannot be seen and the ids agree. Alpha 1 is already enough to
  // make the colour count.
  put(a, 0, 0, {1, 2, 3, 0});
  put(b, 0, 0, {200, 100, 50, 0});
  EXPECT_EQ(skin_id(a), skin_id(b));
  EXPECT_EQ(skin_id(a).size(), 20U);
  put(b, 0, 0, {200, 100, 50, 1});
  EXPECT_NE(skin_id(a), skin_id(b));
  // Same bytes, other shape.
  RgbaImage tall = a;
  tall.width = 32;
  tall.height = 64;
  // 64 x 32 and 32 x 64 both hold 2048 pixels with identical bytes, so only the dimensions taken
  // into the id can tell them apart.
  EXPECT_NE(skin_id(a), skin_id(tall));

  // No skin and an unreadable skin both end as an empty optional, without an error.
  EXPECT_EQ(decode_optional_skin(std::nullopt), std::nullopt);
  EXPECT_EQ(decode_optional_skin(std::string("junk")), std::nullopt);
  EXPECT_EQ(optional_skin_id(decode_optional_skin(png_of(a))), skin_id(a));
}

// Face pixels (100,100,100,255); the hat's first row is clear, its second
// opaque (200,50,0), the rest half transparent (alpha 128) over the face. By
// hand, in single precision: r = (100*127 + 200*128) / 255 = 150.2 -> 150,
// g = (100*127 + 50*128) / 255 = 74.9 -> 74, b = 100*127 / 255 = 49.8 -> 49,
// alpha 255.
class HeadTest : public ::testing::Test {
 protected:
  // The face is the 8 x 8 square at (8, 8) and the hat the one at (40, 8). The hat's alpha changes
  // by row, so one picture covers the clear, the opaque and the blended case.
  void SetUp() override {
    skin = filled(64, 64, {7, 7, 7, 255});
    for (std::uint32_t y = 0; y < 8; ++y) {
      for (std::uint32_t x = 0; x < 8; ++x) {
        put(skin, 8 + x, 8 + y, {100, 100, 100, 255});
        const std::uint8_t alpha = y == 0 ? 0 : y == 1 ? 255 : 128;
        put(skin, 40 + x, 8 + y, {200, 50, 0, alpha});
      }
    }
    // The face's corner pixel differs, to show where each block comes from.
    put(skin, 15, 8, {1, 2, 3, 255});
  }

  static Pixel expected(std::uint32_t x, std::uint32_t y) {
    // Row 0 is the one row where the hat is clear, so the odd corner pixel shows through unchanged
    // there, at x = 7.
    if (y == 0) return x == 7 ? Pixel{1, 2, 3, 255} : Pixel{100, 100, 100, 255};
    if (y == 1) return {200, 50, 0, 255};
    return {150, 74, 49, 255};
  }

  test::TempDir root;
  test::ScopedEnv data_root{"TESK_DATA_ROOT", root.path().c_str()};
  RgbaImage skin;
};

TEST_F(HeadTest, FaceWithHatScaledBySixteen) {
  const RgbaImage head = head_picture(skin);
  ASSERT_EQ(head.width, 128U);
  ASSERT_EQ(head.height, 128U);
  for (std::uint32_t y = 0; y < 128; ++y) {
    for (std::uint32_t x = 0; x < 128; ++x) {
      // Each of the 8 x 8 face pixels becomes a block of 16 x 16, for example x = 113 falls into
      // column 7. Comparing every pixel also proves that nothing is smoothed at the edges of the
      // blocks.
      ASSERT_EQ(at(head, x, y), expected(x / 16, y / 16)) << x << "," << y;
    }
  }
}

TEST_F(HeadTest, ClearAndOpaqueHatsAndTheShortSkin) {
  RgbaImage clear = skin;
  RgbaImage opaque = skin;
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      put(clear, 40 + x, 8 + y, {255, 255, 255, 0});
      put(opaque, 40 + x, 8 + y, {9, 8, 7, 255});
    }
  }
  // Pixel (40, 40) belongs to face pixel (2, 2), where the unchanged skin has a blended hat. The
  // clear hat is white here, and none of that white may leak into the face.
  EXPECT_EQ(at(head_picture(clear), 40, 40), Pixel({100, 100, 100, 255}));
  EXPECT_EQ(at(head_picture(opaque), 40, 40), Pixel({9, 8, 7, 255}));

  // A 64 x 32 skin holds both squares as well.
  RgbaImage short_skin{64, 32, {skin.pixels.begin(), skin.pixels.begin() + 64 * 32 * 4}};
  // Both squares end at row 15, so the first 32 rows, 8192 bytes, give the same head as the whole
  // skin.
  EXPECT_EQ(head_picture(short_skin), head_picture(skin));
}

TEST_F(HeadTest, RenderWritesTheHeadAsPng) {
  ASSERT_TRUE(render_head("Steve", skin).has_value());
  const auto path = head_path("Steve");
  ASSERT_TRUE(path.has_value());
  auto written = decode_png_rgba(test::read_file(*path), 128, 128);
  ASSERT_TRUE(written.has_value()) << written.error();
  // PNG loses nothing, so the decoded file must equal the picture computed in memory.
  EXPECT_EQ(*written, head_picture(skin));
  // Replaced through a temporary file that does not stay behind.
  for (const auto& entry : fs::directory_iterator(path->parent_path())) EXPECT_EQ(entry.path().filename(), "Steve.png");

  // A name that is no plain file name has nowhere to go.
  EXPECT_EQ(render_head("../Steve", skin).error().code, "io");
  EXPECT_FALSE(fs::exists(root.path() / "cache" / "Steve.png"));
}

TEST_F(HeadTest, StoredSkinsKeepTheirBytes) {
  const std::string png = png_of(skin);
  const fs::path file = root.path() / "picked.png";
  test::write_file(file, png);
  ASSERT_TRUE(store_account_skin_file("Steve", file).has_value());
  // The stored skin is the picked file byte for byte, not a newly encoded picture, and the head is
  // rendered in the same call.
  EXPECT_EQ(test::read_file(*account_skin_path("Steve")), png);
  EXPECT_TRUE(fs::exists(*head_path("Steve")));

  ASSERT_TRUE(store_profile_skin("Alex", png).has_value());
  EXPECT_EQ(test::read_file(*profile_skin_path("Alex")), png);
  EXPECT_TRUE(fs::exists(*head_path("Alex")));

  // A missing file, a folder and bytes that are no picture all give the same key, so a caller has
  // a single case to handle.
  EXPECT_EQ(store_account_skin_file("Steve", root.path() / "missing.png").error().code, "login.invalidSkin");
  EXPECT_EQ(store_account_skin_file("Steve", root.path()).error().code, "login.invalidSkin");
  // A regular file by its type whose size says 0 and whose content never ends.
  EXPECT_EQ(store_account_skin_file("Steve", "/proc/self/pagemap").error().code, "login.invalidSkin");
  EXPECT_EQ(check_skin_file("/proc/self/pagemap").error().code, "login.invalidSkin");
  EXPECT_EQ(store_profile_skin("Alex", "junk").error().code, "login.invalidSkin");
}

}  // namespace
}  // namespace tesk::accounts
