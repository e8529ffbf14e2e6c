/*
 * Checks hashing against known digests and against itself: a file read from disk, and data fed in
 * pieces, must hash to the same text as the bytes in one buffer. A path that cannot be read gives
 * no value instead of a digest. Random state tokens are checked for their form and for differing
 * from each other.
 */
#include "core/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace tesk::core {
namespace {

TEST(DigestTest, KnownValues) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_lower(""), "");
  // The length is given because the text begins with a NUL, at which a plain literal would end;
  // that byte must appear as 00.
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

// Files read through the per-thread buffer: sizes on both sides of its length
// and of two of them, hashed on several threads at once, and a folder, which
// opens but cannot be read.
TEST(DigestTest, FilesAroundTheReadSizeOnSeveralThreads) {
  test::TempDir dir;
  constexpr std::size_t kRead = std::size_t{128} << 10;
  const std::size_t sizes[] = {0, 1, kRead - 1, kRead, kRead + 1, 2 * kRead, 3 * kRead + 5};
  std::vector<std::string> expected;
  for (const std::size_t size : sizes) {
    std::string content(size, '\0');
    // Bytes one read length apart differ by 24 modulo 251, so a block that is repeated, skipped or
    // left over from the previous read changes the digest.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + size) % 251);
    test::write_file(dir / std::to_string(size), content);
    expected.push_back(sha256_hex(content));
  }
  std::vector<std::vector<std::string>> seen(4);
  std::vector<bool> folder_failed(seen.size(), false);
  {
    // A jthread joins in its destructor, so the end of this scope waits for the workers before
    // their results are read.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 3; ++round) {
          // Drops the previous round, so the comparison below sees the digests of the third.
          seen[t].clear();
          for (const std::size_t size : sizes)
            seen[t].push_back(sha256_file_hex(dir / std::to_string(size)).value_or("unreadable"));
        }
        folder_failed[t] = !sha256_file_hex(dir.path()).has_value();
      });
    }
  }
  for (std::size_t t = 0; t < seen.size(); ++t) {
    EXPECT_EQ(seen[t], expected) << "thread " << t;
    EXPECT_TRUE(folder_failed[t]) << "thread " << t;
  }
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
