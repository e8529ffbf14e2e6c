/*
 * Builds NBT files byte by byte and checks what read_nbt_file makes of them and whether
 * write_nbt_file gives the same bytes back. The helpers nest: be() makes numbers, name() puts a
 * length before text, tag() makes one entry and root() wraps entries into a file. Since the
 * expected bytes come from these helpers and not from the writer, an error shared by reader and
 * writer would still show. The last test covers the conversion between UTF-8 and the modified form
 * that NBT strings use.
 */
#include "content/servers/nbt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tesk::content::servers {
namespace {

// Big-endian pieces of hand-made NBT files.
std::string be(std::uint64_t value, int bytes) {
  // Emits the lowest `bytes` bytes, highest first: be(0x8001, 2) gives 80 01. Higher bits are
  // dropped.
  std::string out;
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
  return out;
}
// Needed above all for byte(0): a "\x00" literal passed as a C string would come out empty.
std::string byte(unsigned value) { return std::string(1, static_cast<char>(value)); }
// The two-byte length counts bytes, not characters.
std::string name(std::string_view text) { return be(text.size(), 2) + std::string(text); }
// The payload is taken as it is, so a test can pass one that is too short or does not fit the
// type.
std::string tag(std::uint8_t type, std::string_view entry_name, const std::string& payload) {
  return std::string(1, static_cast<char>(type)) + name(entry_name) + payload;
}
// The closing zero byte is the end tag of the root compound, built with a count because a "\0"
// literal would append nothing.
std::string root(const std::string& entries, std::string_view root_name = "") {
  return "\x0A" + name(root_name) + entries + std::string(1, '\0');
}
// `depth` compounds inside each other, the outermost being the root.
std::string nested(int depth) {
  // For depth 3 the body is two headers named "c" followed by two end tags; root() adds the third
  // level around them. Depth 1 is an empty root.
  std::string body;
  for (int i = 1; i < depth; ++i) body += "\x0A" + name("c");
  body += std::string(static_cast<std::size_t>(depth - 1), '\0');
  return root(body);
}

TEST(NbtReadTest, MalformedFilesReadAsNothing) {
  const std::string list_prefix = "\x09" + name("l");
  // Each case breaks one rule. The negative count is FFFFFFFF, which is -1 as a signed number. The
  // cut array promises two longs and holds one. Types 0 and 13 have no element form, so a list of
  // them fails as soon as it claims an element.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a compound", "\x08" + name("") + name("x")},
      {"root cut before its end", "\x0A" + name("") + tag(1, "b", "\x01")},
      {"name cut",
       "\x0A\x00\x05"
       "ab"},
      {"65 levels", nested(65)},
      {"negative count", root(tag(7, "a", be(0xFFFFFFFF, 4)))},
      {"count beyond the file", root(tag(11, "a", be(1000, 4)))},
      {"array cut", root(tag(12, "a", be(2, 4) + be(1, 8)))},
      {"unknown entry type", root(tag(13, "x", ""))},
      {"type 0 list with elements", root(list_prefix + byte(0) + be(1, 4) + "\x01")},
      {"type 13 list with elements", root(list_prefix + "\x0D" + be(1, 4) + "\x01")},
      {"list longer than its elements", root(list_prefix + "\x01" + be(3, 4) + "\x01\x02")},
      {"string cut", root(tag(8, "s", be(10, 2) + "abc"))},
  };
  for (const auto& c : cases) EXPECT_FALSE(read_nbt_file(c.bytes).has_value()) << c.what;
  // 64 levels still read, so it is the depth that fails the case with 65.
  EXPECT_TRUE(read_nbt_file(nested(64)).has_value());
}

TEST(NbtReadTest, EmptyListsKeepTheirTypeAndTrailingBytesAreIgnored) {
  // With a count of zero even the unknown element type 13 is accepted and kept.
  const auto compound = read_nbt_file(root(tag(9, "l", byte(0) + be(0, 4)) + tag(9, "m", "\x0D" + be(0, 4))) + "junk");
  ASSERT_TRUE(compound);
  ASSERT_EQ(compound->size(), 2u);
  EXPECT_EQ(std::get<NbtList>((*compound)[0].value.value).element_type, 0);
  EXPECT_EQ(std::get<NbtList>((*compound)[1].value.value).element_type, 13);
}

// A list of numbers costs its bytes, not a value per element, and writes back
// as it was read.
TEST(NbtReadTest, NumberListsKeepTheFilesBytes) {
  const struct {
    std::uint8_t type;
    std::string elements;
  } cases[] = {
      {1, "\x01\xFF\x7F"}, {2, be(0x8001, 2) + be(2, 2)},     {3, be(0xFFFFFFFE, 4)},
      {4, be(1, 8)},       {5, be(0x7FC12345, 4) + be(0, 4)}, {6, be(0xFFF8000000000ABCULL, 8)},
  };
  for (const auto& c : cases) {
    // The count is derived from the width: type 2 with four bytes of elements gives 4 / 2 = 2.
    const std::size_t count = c.elements.size() / nbt_number_width(c.type);
    const std::string file = root(tag(9, "l", byte(c.type) + be(count, 4) + c.elements));
    const auto read = read_nbt_file(file);
    ASSERT_TRUE(read) << int(c.type);
    const auto& list = std::get<NbtList>((*read)[0].value.value);
    // The middle member, the list of values, stays empty; the raw bytes are in the last one.
    EXPECT_EQ(list, (NbtList{c.type, {}, c.elements})) << int(c.type);
    EXPECT_EQ(write_nbt_file(*read), file) << int(c.type);
    // One element short of what the count says does not read.
    EXPECT_FALSE(read_nbt_file(root(tag(9, "l", byte(c.type) + be(count + 1, 4) + c.elements)))) << int(c.type);
  }
}

TEST(NbtRoundTripTest, EveryTypeOrderDuplicatesAndBitPatternsSurvive) {
  // A NaN with a payload in both widths, a negative zero, repeated names, strings
  // that are not UTF-8, every array type, a list of lists.
  const std::string entries =
      tag(1, "b", "\xFE") + tag(2, "s", be(0x8001, 2)) + tag(3, "i", be(0xFFFFFFFE, 4)) +
      tag(4, "l", be(0x8000000000000001ULL, 8)) + tag(5, "f", be(0x7FC12345, 4)) +
      tag(6, "d", be(0xFFF8000000000ABCULL, 8)) + tag(5, "f", be(0x80000000, 4)) +
      tag(7, "ba", be(3, 4) + "\x01\xFF\x7F") + tag(8, "str", name("\xED\xA0\xBD\xC0\x80\xFF")) +
      tag(9, "ll", "\x09" + be(2, 4) + "\x03" + be(1, 4) + be(7, 4) + byte(0) + be(0, 4)) +
      tag(10, "c", tag(8, "x", name("y")) + std::string(1, '\0')) +
      tag(11, "ia", be(2, 4) + be(1, 4) + be(0x80000000, 4)) + tag(12, "la", be(1, 4) + be(0xFFFFFFFFFFFFFFFFULL, 8));
  const std::string file = root(entries);
  const auto read = read_nbt_file(file);
  ASSERT_TRUE(read);
  // Compared as bits, because a NaN is never equal to itself as a float.
  EXPECT_EQ(std::get<NbtFloat>((*read)[4].value.value).bits, 0x7FC12345u);
  EXPECT_EQ(std::get<std::int16_t>((*read)[1].value.value), -32767);
  // Comparing addresses proves which entry was found; the second "f" is at index 6.
  EXPECT_EQ(nbt_find(*read, "f"), &(*read)[4].value);  // the first of two
  const auto written = write_nbt_file(*read);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, file);
}

TEST(NbtWriteTest, TheRootNameIsDroppedAndListsTakeTheirFirstElementsType) {
  auto read = read_nbt_file(root(tag(3, "i", be(5, 4)), "named"));
  ASSERT_TRUE(read);
  // The list claims type 0 but holds a byte value, so the writer has to take type 1 from the
  // element.
  read->push_back({"l", NbtValue{NbtList{0, {NbtValue{std::int8_t{4}}}}}});
  EXPECT_EQ(write_nbt_file(*read), root(tag(3, "i", be(5, 4)) + tag(9, "l", "\x01" + be(1, 4) + "\x04")));
  // One byte more than the 65,535 that a two-byte length can express.
  NbtCompound too_long{{"s", NbtValue{NbtString{std::string(65'536, 'a')}}}};
  EXPECT_FALSE(write_nbt_file(too_long));
}

TEST(NbtTextTest, ModifiedUtf8BothWays) {
  // U+1F600 as two three-byte halves; NUL as C0 80.
  const std::string grin_modified = "\xED\xA0\xBD\xED\xB8\x80";
  EXPECT_EQ(nbt_string("a\xF0\x9F\x98\x80").bytes, "a" + grin_modified);
  EXPECT_EQ(nbt_string(std::string("x\0y", 3)).bytes, "x\xC0\x80y");
  EXPECT_EQ(nbt_string("é漢").bytes, "é漢");
  EXPECT_EQ(nbt_text(grin_modified), "\xF0\x9F\x98\x80");
  EXPECT_EQ(nbt_text("x\xC0\x80y"), std::string("x\0y", 3));
  EXPECT_EQ(nbt_text("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");  // plain UTF-8 still reads
  // A byte that cannot be decoded becomes U+FFFD, and reading goes on with the next one.
  EXPECT_EQ(nbt_text("a\xFF"
                     "b"),
            "a\xEF\xBF\xBD"
            "b");
  // The half is three bytes long and each of them is replaced separately, hence three marks before
  // the "!".
  EXPECT_EQ(nbt_text("\xED\xA0\xBD!"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!");  // a lone half
}

}  // namespace
}  // namespace tesk::content::servers
