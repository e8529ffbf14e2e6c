/*
 * Checks that a repeated look at the game files can trust saved stamps instead of hashing content
 * again. The fixture writes a tree of 300 files and runs whole load, verify and save rounds on it,
 * while a counting hasher records which files were read. Its tests mostly run one round to fill
 * the stamp file, change something, reset the hasher and see what the next round read. The
 * StampsFileTest cases need no tree: they give text to the parser, the loader and the serializer.
 */
#include "game/files/stamps.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "game/files/check.h"
#include "game/game_tree.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using test::CountingHasher;
using test::TempDir;

// Tells whether a file was written again: replacing it by a rename gives another inode, writing in
// place gives a new time.
struct FileId {
  ino_t inode;
  timespec modified;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
// stat the fields are zero.
FileId file_id(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_mtim};
}

void set_mtime(const fs::path& path, time_t seconds) {
  // The first entry is the access time and the second the modification time, both on a whole
  // second, so tests can compare exact stamp values.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class StampsTest : public ::testing::Test {
 protected:
  // One launch's quick check: load, verify every file, save.
  std::vector<std::pair<std::string, bool>> quick_check() {
    // The store is loaded anew in each round, so stamps pass from one round to the next only
    // through the file on disk.
    auto store = load_stamps(root());
    auto results = check_with_stamps(
        files_, [&](const ManifestFile& file) { return verify_with_stamp(root(), store, file, hasher_); }, {},
        core::make_cancel_flag());
    EXPECT_TRUE(results.has_value());
    save_stamps(store, root(), files_);
    // A caller's loop over an empty list tests nothing, so the expectation above is what reports a
    // failed check.
    return results.value_or(std::vector<std::pair<std::string, bool>>{});
  }
  const fs::path& root() const { return dir_.path(); }
  fs::path at(std::size_t i) const { return root() / files_[i].path; }

  TempDir dir_;
  // Must stay below dir_: members are initialized in the order of declaration, and the tree is
  // written into that folder.
  std::vector<ManifestFile> files_ = test::write_game_tree(dir_.path(), 300);
  CountingHasher hasher_;
};

TEST_F(StampsTest, SecondSyncReadsNoContentAndLeavesTheFileAlone) {
  for (const auto& [path, ok] : quick_check()) EXPECT_TRUE(ok) << path;
  // The reads are keyed by path, so 300 entries mean that each file was hashed.
  EXPECT_EQ(hasher_.reads().size(), 300u);
  const auto saved = parse_stamps(test::read_file(file_stamps_path(root())));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->size(), 300u);

  // Inode and time together show that a save with no changed stamp does not write the file at all.
  const FileId before = file_id(file_stamps_path(root()));
  hasher_.reset();
  for (const auto& [path, ok] : quick_check()) EXPECT_TRUE(ok) << path;
  EXPECT_TRUE(hasher_.reads().empty());
  const FileId after = file_id(file_stamps_path(root()));
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
  EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
}

TEST_F(StampsTest, TouchedFileIsRehashedAloneAndStampedAgain) {
  (void)quick_check();
  const auto old_stamp = load_stamps(root()).find(files_[7].path);
  ASSERT_TRUE(old_stamp.has_value());
  set_mtime(at(7), 1'600'000'000);  // same size and content, a new time
  hasher_.reset();

  for (const auto& [path, ok] : quick_check()) EXPECT_TRUE(ok) << path;
  // One read of file 7 and none of the other 299.
  EXPECT_EQ(hasher_.reads(), (std::map<std::string, int>{{at(7).string(), 1}}));
  const auto new_stamp = load_stamps(root()).find(files_[7].path);
  ASSERT_TRUE(new_stamp.has_value());
  // Stamps count nanoseconds since 1970: 1,600,000,000 seconds become 1.6e18, which fits in 64
  // bits.
  EXPECT_EQ(new_stamp->modified, 1'600'000'000ull * 1'000'000'000ull);
  EXPECT_NE(new_stamp->modified, old_stamp->modified);
}

TEST_F(StampsTest, DamageIsFoundAndForgottenDigestCaseIsIgnored) {
  (void)quick_check();
  // With the length unchanged, comparing sizes cannot reveal the damage; the file has to be
  // hashed.
  test::write_file(at(3), std::string(files_[3].size, '!'));  // same size, wrong content
  // The saved stamp keeps the digest's earlier spelling, so file 5 is skipped only if the
  // comparison ignores case. The inner cast is needed because toupper is undefined for negative
  // char values.
  for (char& c : files_[5].sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  hasher_.reset();

  const auto results = quick_check();
  EXPECT_EQ(collect_failed_paths(results), (std::set<std::string>{files_[3].path}));
  EXPECT_EQ(hasher_.reads(), (std::map<std::string, int>{{at(3).string(), 1}}));  // 5 was trusted
  // The old stamp must go, or a later round could take the damaged file for a verified one.
  EXPECT_FALSE(load_stamps(root()).find(files_[3].path).has_value());
}

TEST_F(StampsTest, TimesBefore1970AreNeverStamped) {
  // One day before the epoch, a time that gets no stamp, so this file is hashed in both rounds.
  set_mtime(at(0), -86400);
  (void)quick_check();
  hasher_.reset();
  (void)quick_check();
  EXPECT_EQ(hasher_.reads(), (std::map<std::string, int>{{at(0).string(), 1}}));
  EXPECT_FALSE(read_file_stamp(at(0)).has_value());
}

TEST_F(StampsTest, DroppedFileKeepsItsStampUntilASaveHasSomethingToWrite) {
  (void)quick_check();
  const std::string dropped = files_.back().path;
  files_.pop_back();
  (void)quick_check();  // nothing changed: nothing written, the stamp stays
  EXPECT_TRUE(load_stamps(root()).find(dropped).has_value());
  set_mtime(at(0), 1'600'000'000);
  (void)quick_check();
  // The new time of file 0 gave the save something to write, and that write keeps only files still
  // in the list.
  EXPECT_FALSE(load_stamps(root()).find(dropped).has_value());
}

TEST_F(StampsTest, FileChangedWhileHashedIsOkButNotStamped) {
  // Plays a writer that touches the file during the check: the digest is taken first, then the
  // time moves. A stamp with the new time would vouch for content that was not hashed.
  class TouchingHasher final : public FileHasher {
   public:
    explicit TouchingHasher(fs::path path) : path_(std::move(path)) {}
    std::expected<std::string, std::error_code> sha256(const fs::path& path) const override {
      auto digest = system_file_hasher().sha256(path);
      set_mtime(path_, 1'500'000'000);
      return digest;
    }

   private:
    fs::path path_;
  };
  // An empty store has no stamp to match, so the hasher is sure to run.
  StampStore store;
  const auto [path, ok] = verify_with_stamp(root(), store, files_[2], TouchingHasher(at(2)));
  EXPECT_TRUE(ok);
  EXPECT_FALSE(store.find(path).has_value());
  EXPECT_FALSE(store.changed());
}

TEST(StampsFileTest, ReadingRules) {
  // The smallest complete entry: all three required fields, without the optional creation time.
  const std::string entry = R"({"sha256":"ab","size":3,"modified":7})";
  struct Case {
    std::string text;
    bool valid;
  };
  // The top level may be an object or an array of version and files in that order; a third array
  // element is refused. Unknown fields are skipped but must still be valid JSON. Sizes go up to
  // 18446744073709551615, the largest 64-bit value, and one more is refused. Version 4294967297 is
  // 2^32 + 1, which would pass as 1 if cut to 32 bits.
  const Case cases[] = {
      {R"({"version":1,"files":{"a":)" + entry + "}}", true},
      {R"([1,{"a":)" + entry + "}]", true},
      {R"({"version":1})", true},
      {R"({"version":1,"files":{"a":{"sha256":"ab","size":3,"modified":7,"created":null,"extra":[1]}}})", true},
      {R"({"version":1,"files":{"a":)" + entry + "}}  \n", true},
      {R"({"files":{}})", false},  // a missing version is 0
      {R"({"version":2,"files":{}})", false},
      {R"({"version":1,"files":{"a":{"sha256":"ab","size":-3,"modified":7}}})", false},
      {R"({"version":1,"files":{"a":{"sha256":"ab","size":3,"modified":7.5}}})", false},
      {R"({"version":1,"files":{"a":{"sha256":"ab","size":3,"size":3,"modified":7}}})", false},
      {R"({"version":1,"files":{"a":{"sha256":"ab","modified":7}}})", false},
      {R"({"version":1,"files":{}}x)", false},
      {R"([1,{},3])", false},
      {"\xEF\xBB\xBF"
       R"({"version":1,"files":{"a":)" +
           entry + "}}",
       true},  // a byte-order mark
      {R"({"version":1,"files":{"a":{"sha256":"ab","size":3,"modified":-0}}})", false},
      {R"({"version":1,"files":{"a":{"sha256":"ab","size":3,"modified":7e0}}})", false},
      {R"({"version":1,"files":{"a":{"sha256":"ab","size":18446744073709551616,"modified":7}}})", false},
      {R"({"version":1,"files":{"a":{"sha256":"ab","size":18446744073709551615,"modified":7}}})", true},
      {R"({"version":4294967297,"files":{}})", false},
      {R"({"version":1,"files":{"\udc00":)" + entry + "}}", false},  // a lone surrogate
      {R"({"version":1,"files":{"\ud83d\ude00":)" + entry + "}}", true},
      {"{\"version\":1,\"files\":{\"\xC3\":" + entry + "}}", false},  // not UTF-8
      {"{\"version\":1,\"files\":{\"a\xEF", false},                   // cut at the end
      // Raw control characters deep in a long string, where the reader scans 16 bytes at a time.
      {"{\"version\":1,\"files\":{\"" + std::string(40, 'a') + "\x1a\":" + entry + "}}", false},
      {"{\"version\":1,\"files\":{\"" + std::string(40, 'a') + "\x1f\":" + entry + "}}", false},
      {std::string(R"({"version":1,"files":{}})") + '\0' + "x", false},
      {R"({"version":1,"files":{"a":)" + entry + ",}}", false},  // a trailing comma
      {R"({"version":1,"files":{"a":{"sha256":"ab","size":3,"modified":7,"x":[tru]}}})", false},
      {R"({"version":1,"files":{"a":{"sha256":"ab","size":3,"modified":7,"x":)" + std::string(600, '[') +
           std::string(600, ']') + "}}}",
       false},  // deeper than any reader of ours goes
  };
  for (const auto& c : cases) EXPECT_EQ(parse_stamps(c.text).has_value(), c.valid) << c.text;

  // A repeated file name is allowed and the later entry wins, unlike a repeated field within an
  // entry, which the table refuses.
  const auto later =
      parse_stamps(R"({"version":1,"files":{"a":{"sha256":"x","size":1,"modified":1},"a":)" + entry + "}}");
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->at("a"), (Stamp{"ab", 3, 7, std::nullopt}));
}

TEST(StampsFileTest, WrittenCompactWithCreatedOnlyWhenKnown) {
  EXPECT_EQ(serialize_stamps({{"a", Stamp{"ab", 3, 7, std::nullopt}}}),
            R"({"version":1,"files":{"a":{"sha256":"ab","size":3,"modified":7}}})");
  EXPECT_EQ(serialize_stamps({{"a", Stamp{"ab", 3, 7, 5}}}),
            R"({"version":1,"files":{"a":{"sha256":"ab","size":3,"modified":7,"created":5}}})");
  // Fields may come in another order and with extras; writing restores the fixed order and drops
  // what is unknown.
  const auto extra = parse_stamps(R"({"version":1,"files":{"a":{"modified":7,"x":1,"size":3,"sha256":"ab"}}})");
  ASSERT_TRUE(extra.has_value());
  EXPECT_EQ(serialize_stamps(*extra), R"({"version":1,"files":{"a":{"sha256":"ab","size":3,"modified":7}}})");
}

TEST(StampsFileTest, BrokenFileGivesAnEmptyStore) {
  TempDir dir;
  test::write_file(file_stamps_path(dir.path()), "{\"version\":1,\"files\":");
  const auto store = load_stamps(dir.path());
  EXPECT_TRUE(store.snapshot().empty());
  // Damage counts as having no stamps, and loading alone leaves nothing to save.
  EXPECT_FALSE(store.changed());
}

}  // namespace
}  // namespace tesk::game
