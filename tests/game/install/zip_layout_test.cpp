/*
 * Checks that the places read from a ZIP archive's directory lead to the right bytes, and that
 * damaged or overlong data is refused. The fixture packs the sample entries into a real archive,
 * read_zip_layout returns one place per entry in the same order, and a place reader copies single
 * entries out for comparison. The zip64 test builds its records by hand as byte strings, so sizes
 * past 4 GiB need no large archive.
 */
#include "game/install/zip_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/zip_maker.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

struct Entry {
  std::string name;
  std::string content;
  bool stored = false;
};

// The order matters, because the damage test picks the text as index 1 and the noise as index 2.
// The text compresses well; the noise is stored, and at 200,000 bytes it fills the 64 KiB copy
// buffer more than three times. The fixed seed gives the same bytes on every run.
std::vector<Entry> sample_entries() {
  std::string text;
  while (text.size() < 300'000) text += "{\"block\":\"stone\",\"model\":[0,0,16]}\n";
  std::string noise(200'000, '\0');
  std::mt19937 random(3);
  for (char& c : noise) c = static_cast<char>(random());
  return {{"empty", ""}, {"text.json", text}, {"noise.bin", noise, true}, {"small", "abc", true}, {"dir/", ""}};
}

class ZipLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ZipMaker zip(archive);
    for (const auto& entry : entries) {
      if (entry.name.ends_with('/'))
        zip.folder(entry.name);
      else
        zip.file(entry.name, entry.content, entry.stored);
    }
    zip.close();
  }

  // Where an entry's stored bytes start in the archive.
  std::uint64_t data_at(const ZipPlace& place) const {
    const std::string bytes = read_file(archive);
    // The local header has a variable length, so the data start cannot be computed from the
    // central directory alone and the header itself has to be read.
    return place.header + local_header_length(std::string_view(bytes).substr(place.header)).value_or(0);
  }

  // A new reader is opened for each copy, so an archive rewritten by the test is read afresh.
  std::expected<void, ZipCopyFailure> copy(const ZipPlace& place, std::optional<std::uint64_t> limit = {}) const {
    auto reader = ZipPlaceReader::open(archive);
    EXPECT_TRUE(reader);
    std::vector<char> buffer(64 * 1024);
    return reader->copy_entry(place, out, limit, buffer);
  }

  test::TempDir dir;
  fs::path archive = dir / "package.zip";
  fs::path out = dir / "out";
  std::vector<Entry> entries = sample_entries();
};

TEST_F(ZipLayoutTest, EveryEntryReadsBackFromItsPlace) {
  const auto layout = read_zip_layout(archive);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    const ZipPlace& place = (*layout)[i];
    EXPECT_TRUE(readable_place(place));
    // Method 0 means stored and 8 means deflated. Empty content is expected as stored even when
    // that was not asked for.
    EXPECT_EQ(place.method, entries[i].stored || entries[i].content.empty() ? 0 : 8);
    EXPECT_EQ(place.size, entries[i].content.size());
    ASSERT_TRUE(copy(place));
    EXPECT_EQ(read_file(out), entries[i].content);
  }
}

TEST_F(ZipLayoutTest, DamageAndOverlongEntriesAreRefused) {
  const auto layout = read_zip_layout(archive);
  ASSERT_TRUE(layout);
  const ZipPlace& text = (*layout)[1];
  const ZipPlace& noise = (*layout)[2];
  // The limit is 199,999 bytes for an entry of 200,000, so a single byte too many is enough.
  EXPECT_EQ(copy(noise, noise.size - 1).error().kind, ZipCopyFailure::Kind::TooLong);

  const std::string intact = read_file(archive);
  const struct {
    const char* name;
    std::uint64_t at;
  } damage[] = {{"a stored byte", data_at(noise) + 1000}, {"a deflated byte", data_at(text) + 40}};
  for (const auto& [name, at] : damage) {
    SCOPED_TRACE(name);
    std::string bytes = intact;
    // XOR with a value other than zero always changes the byte. Each round starts from the intact
    // archive, so just one byte is wrong at a time.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    write_file(archive, bytes);
    // The text lies before the noise in the archive, so the smaller offset belongs to the text
    // entry.
    const auto copied = copy(at < data_at(noise) ? text : noise);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().kind, ZipCopyFailure::Kind::Read);
  }
  // The directory sits at the end of a ZIP archive, so the first half has entries but nothing that
  // lists them.
  write_file(archive, intact.substr(0, intact.size() / 2));
  EXPECT_FALSE(read_zip_layout(archive));
}

// Archives past 4 GiB or 65,535 entries keep their fields in zip64 records.
TEST(ZipLayoutRecordsTest, Zip64FieldsAndRecords) {
  // Appends the lowest bytes of the value, least significant first, which is the byte order of ZIP
  // fields.
  const auto le = [](std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  // Both sizes and the header offset are set to 0xFFFFFFFF, meaning that the real values are in
  // the zip64 extra field. That field takes 28 bytes: 2 for its id, 2 for its length and 24 for
  // three 8-byte values. Without it the marks lead nowhere and the record must be refused.
  const auto record = [&](bool with_extra) {
    std::string r;
    le(r, 0x02014b50, 4);
    le(r, 45, 2), le(r, 45, 2), le(r, 0, 2), le(r, 8, 2), le(r, 0, 4);
    le(r, 0x12345678, 4), le(r, 0xFFFFFFFF, 4), le(r, 0xFFFFFFFF, 4);
    le(r, 1, 2), le(r, with_extra ? 28 : 0, 2), le(r, 0, 2), le(r, 0, 2), le(r, 0, 2), le(r, 0, 4);
    le(r, 0xFFFFFFFF, 4);
    r += "a";
    if (with_extra) {
      le(r, 0x0001, 2), le(r, 24, 2);
      le(r, 5'000'000'000, 8), le(r, 4'900'000'000, 8), le(r, 6'000'000'000, 8);
    }
    return r;
  };
  const auto places = read_central_directory(record(true), 1);
  ASSERT_TRUE(places);
  ASSERT_EQ(places->size(), 1u);
  EXPECT_EQ(places->front().size, 5'000'000'000u);
  EXPECT_EQ(places->front().compressed, 4'900'000'000u);
  EXPECT_EQ(places->front().header, 6'000'000'000u);
  EXPECT_EQ(places->front().crc, 0x12345678u);
  EXPECT_FALSE(read_central_directory(record(false), 1));
  // The data holds one record, so a promised count of two has to fail instead of giving a short
  // list.
  EXPECT_FALSE(read_central_directory(record(true), 2));

  std::string zip64_end;
  // The length field leaves out its own first 12 bytes, so the 56-byte record states 44.
  le(zip64_end, 0x06064b50, 4), le(zip64_end, 44, 8), le(zip64_end, 45, 2), le(zip64_end, 45, 2);
  le(zip64_end, 0, 4), le(zip64_end, 0, 4), le(zip64_end, 70'000, 8), le(zip64_end, 70'000, 8);
  le(zip64_end, 7'000'000, 8), le(zip64_end, 5'000'000'000, 8);
  // The leading junk means that the end records must be searched for and not expected at the
  // start. The locator's 5,007,000,000 is the directory offset of 5,000,000,000 plus its size of
  // 7,000,000.
  std::string tail = "junk";
  le(tail, 0x07064b50, 4), le(tail, 0, 4), le(tail, 5'007'000'000, 8), le(tail, 1, 4);
  le(tail, 0x06054b50, 4), le(tail, 0, 2), le(tail, 0, 2), le(tail, 0xFFFF, 2), le(tail, 0xFFFF, 2);
  le(tail, 0xFFFFFFFF, 4), le(tail, 0xFFFFFFFF, 4), le(tail, 0, 2);
  const auto end = find_zip_directory(tail, 5'007'000'056);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->zip64_record, 5'007'000'000u);
  const auto directory = read_zip64_directory(zip64_end);
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->entries, 70'000u);
  EXPECT_EQ(directory->size, 7'000'000u);
  EXPECT_EQ(directory->offset, 5'000'000'000u);
}

}  // namespace
}  // namespace tesk::game
