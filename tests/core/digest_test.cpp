#include "core/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/temp_dir.h"

namespace tesk::core {
namespace {

TEST(DigestTest, KnownValues) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_lower(""), "");
  EXPECT_EQ(hex_lower(std::string("\x00\xAB\xff", 3)), "00abff");
}

TEST(DigestTest, StreamedFileMatchesWholeBuffer) {
  test::TempDir dir;
  std::string content;
  for (int i = 0; i < 300000; ++i) content += static_cast<char>(i * 7);
  test::write_file(dir / "blob", content);
  EXPECT_EQ(sha256_file_hex(dir / "blob"), sha256_hex(content));

  Sha256 pieces;
  pieces.update(content.substr(0, 1000));
  pieces.update(content.substr(1000));
  EXPECT_EQ(pieces.finish_hex(), sha256_hex(content));
  EXPECT_FALSE(sha256_file_hex(dir / "missing").has_value());
}

TEST(DigestTest, StateTokensAreHexAndDiffer) {
  std::set<std::string> tokens;
  for (int i = 0; i < 16; ++i) {
    const auto token = random_state_token();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    })) << token;
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 16u);
}

}  // namespace
}  // namespace tesk::core
