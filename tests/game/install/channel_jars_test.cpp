// The channel-jar cache on real folders: what a switch stashes, what a restore
// takes from the cache, what a prune leaves, and a stable -> beta -> stable
// round against a loopback file host that fetches no jar the second time.

#include "game/install/channel_jars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/digest.h"
#include "fakes/loopback_http_server.h"
#include "game/files/download.h"
#include "game/install/installed_manifest.h"
#include "game/install/receipt.h"
#include "game/launch/launch_sync.h"
#include "launcher/assembly.h"
#include "support/recording_app.h"
#include "support/temp_dir.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Size and digest are taken from the content given here, so an entry matches the disk only when
// the test writes that same content to the path. Passing other content is how a test makes a
// changed or replaced jar. The URL is a filler, since the tests that use this helper download
// nothing.
ManifestFile file_of(std::string path, const std::string& content) {
  return {std::move(path), "u", core::sha256_hex(content), content.size(), {}, false};
}

// Only a to f are raised, which is enough for a hex digest. Digits have no case, so the result
// still spells the same digest.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The error_code form of the iterator gives an empty range when the folder cannot be opened, so a
// missing cache and an empty one both read as no names. The names are sorted because a directory
// is listed in no fixed order.
std::vector<std::string> cache_names(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root / ".launcher" / "channel-jars", error))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// Both channels must be present, differ, and match the two runtime names exactly. A first install
// has no old channel and so is no switch, and "Beta-runtime" fails on its capital letter alone.
TEST(ChannelJarsTest, SwitchIsOnlyBetweenStableAndBetaRuntime) {
  struct Case {
    std::optional<std::string> a;
    std::optional<std::string> b;
    bool switched;
  };
  const std::vector<Case> cases = {
      {"stable-runtime", "beta-runtime", true},    {"beta-runtime", "stable-runtime", true},
      {"stable-runtime", "stable-runtime", false}, {"beta-runtime", "beta-runtime", false},
      {std::nullopt, "beta-runtime", false},       {"stable-runtime", std::nullopt, false},
      {"Beta-runtime", "stable-runtime", false},   {"stable", "beta", false},
  };
  for (const auto& c : cases) {
    Manifest a;
    Manifest b;
    a.channel = c.a;
    b.channel = c.b;
    EXPECT_EQ(channel_switched(a, b), c.switched) << c.a.value_or("none") << " -> " << c.b.value_or("none");
  }
}

// Of the six old files two are stashed, the client and Lib.JAR. The shared jar is skipped because
// the new release names its digest, even though under another path, notes.txt is no jar, and
// missing.jar is not on the disk. The text in changed.jar is 22 bytes long, just like the text its
// manifest entry was made from, so a size check would pass and only the digest tells them apart.
TEST(ChannelJarsTest, StashKeepsOnlyIntactOutgoingJarsAndCopiesEachOnce) {
  TempDir dir;
  const fs::path root = dir.path();
  const std::string client = "stable client";
  const std::string lib = "stable library";
  const std::string shared = "shared content";
  const std::string notes = "not a jar";
  const std::string changed = "what the manifest says";
  write_file(root / "minecraft/TeskClient_special.jar", client);
  write_file(root / "libraries/a/Lib.JAR", lib);
  write_file(root / "libraries/a/shared.jar", shared);
  write_file(root / "minecraft/notes.txt", notes);
  write_file(root / "libraries/a/changed.jar", "modified by the player");

  // This entry has its extension and its digest both in capitals. It must still count as a jar and
  // be stored under the digest as sha256_hex spells it, so both spellings of the digest lead to
  // one cache entry.
  ManifestFile upper_digest = file_of("libraries/a/Lib.JAR", lib);
  upper_digest.sha256 = upper(upper_digest.sha256);
  const std::vector<ManifestFile> old_files = {
      file_of("minecraft/TeskClient_special.jar", client), upper_digest,
      file_of("libraries/a/shared.jar", shared),           file_of("minecraft/notes.txt", notes),
      file_of("libraries/a/changed.jar", changed),         file_of("libraries/a/missing.jar", "never installed"),
  };
  // The new release keeps the shared content under another path.
  const std::vector<ManifestFile> new_files = {file_of("minecraft/TeskClient_special.jar", "beta client"),
                                               file_of("libraries/b/moved.jar", shared)};

  ASSERT_TRUE(stash_channel_jars(root, old_files, new_files, core::make_cancel_flag()).has_value());
  std::vector<std::string> expected = {core::sha256_hex(client), core::sha256_hex(lib)};
  std::ranges::sort(expected);
  EXPECT_EQ(cache_names(root), expected);
  EXPECT_EQ(read_file(channel_jar_path(root, core::sha256_hex(client))), client);
  EXPECT_EQ(read_file(channel_jar_path(root, upper_digest.sha256)), lib);
  EXPECT_EQ(read_file(root / "minecraft/TeskClient_special.jar"), client);  // copied, not moved

  // An entry already there is not copied again.
  const fs::path cached = channel_jar_path(root, core::sha256_hex(client));
  // A fresh copy would carry a new write time, so a time set two days back shows whether the
  // second stash wrote the entry again.
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(cached, long_ago);
  ASSERT_TRUE(stash_channel_jars(root, old_files, new_files, core::make_cancel_flag()).has_value());
  EXPECT_EQ(fs::last_write_time(cached), long_ago);

  // A cancel ends the stash before the next jar is copied.
  fs::remove_all(root / ".launcher");
  auto cancel = core::make_cancel_flag();
  cancel->store(true);
  const auto cancelled = stash_channel_jars(root, old_files, new_files, cancel);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().kind, GameErrorKind::Cancelled);
  // The whole .launcher folder was removed before this run, so an entry found here could only come
  // from the cancelled stash.
  EXPECT_TRUE(cache_names(root).empty());

  // A cache folder that leads elsewhere is refused, and nothing lands there.
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(root / ".launcher");
  // Making the link throws if channel-jars already exists, so this step also relies on the
  // cancelled stash having left no cache folder behind.
  fs::create_directory_symlink(elsewhere, root / ".launcher" / "channel-jars");
  const auto redirected = stash_channel_jars(root, old_files, new_files, core::make_cancel_flag());
  ASSERT_FALSE(redirected.has_value());
  EXPECT_EQ(redirected.error().kind, GameErrorKind::UnsafePath);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The result has three outcomes: true for a copied jar, false when the cache cannot supply it, and
// an error when the work was stopped. Comparing with false fails on an error too, so a miss cannot
// be confused with a failure.
TEST(ChannelJarsTest, RestoreCopiesOnlyARightEntryAndKeepsIt) {
  TempDir dir;
  const fs::path root = dir.path();
  const std::string content = "cached client";
  ManifestFile jar = file_of("minecraft/TeskClient_special.jar", content);
  jar.executable = true;
  const fs::path target = root / "minecraft" / "TeskClient_special.jar";
  const fs::path cached = channel_jar_path(root, jar.sha256);
  const auto cancel = core::make_cancel_flag();

  // Nothing cached, or not a jar: not available.
  EXPECT_EQ(restore_from_channel_jar(root, jar, target, cancel), false);
  // From here on the cache holds the right content. The notes.txt entry has the same digest and
  // size as the jar, so its path alone is why it is turned down.
  write_file(cached, content);
  const ManifestFile text = file_of("minecraft/notes.txt", content);
  EXPECT_EQ(restore_from_channel_jar(root, text, root / "minecraft" / "notes.txt", cancel), false);
  EXPECT_FALSE(fs::exists(root / "minecraft" / "notes.txt"));

  // A set cancel flag stops a restore that could go ahead.
  auto stopped = core::make_cancel_flag();
  stopped->store(true);
  const auto cancelled = restore_from_channel_jar(root, jar, target, stopped);
  // A cancel has to come back as an error. As a plain false it would read like a cache miss, and a
  // caller could go on to another source.
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().kind, GameErrorKind::Cancelled);
  EXPECT_FALSE(fs::exists(target));

  // A right entry is copied to the target (its folder created), executable as flagged.
  ASSERT_EQ(restore_from_channel_jar(root, jar, target, cancel), true);
  EXPECT_EQ(read_file(target), content);
  EXPECT_EQ(read_file(cached), content);
  // Nothing may stay at the partial path that belongs to this target and digest, neither after a
  // copy that worked nor after the refused one below.
  EXPECT_FALSE(fs::exists(partial_download_path(target, jar.sha256)));
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);

  // An entry of the right size but the wrong content is not used.
  write_file(target, "player's copy");
  // Thirteen x characters have the size of "cached client", so the size check passes and the
  // digest has to catch the difference.
  write_file(cached, std::string(content.size(), 'x'));
  EXPECT_EQ(restore_from_channel_jar(root, jar, target, cancel), false);
  // The content must be proven before the target is replaced, or a bad cache entry would cost the
  // player the copy already in place.
  EXPECT_EQ(read_file(target), "player's copy");
  EXPECT_FALSE(fs::exists(partial_download_path(target, jar.sha256)));
}

// A file is deleted only if its name is 64 lowercase hex digits and no jar in the old or new list
// has that digest. Names decide, not content: the two named entries hold just "x", which matches
// neither digest, and still stay.
TEST(ChannelJarsTest, PruneDeletesOnlyUnnamedDigestFiles) {
  TempDir dir;
  const fs::path root = dir.path();
  const fs::path cache = root / ".launcher" / "channel-jars";
  const ManifestFile old_jar = file_of("minecraft/TeskClient_special.jar", "old");
  const ManifestFile new_jar = file_of("minecraft/TeskClient_special.jar", "new");
  const ManifestFile old_text = file_of("minecraft/notes.txt", "notes");  // no jar: its entry is not kept

  const std::string stray(64, 'c');
  // After the two named jars come near misses of a digest name: capital letters, 63 digits instead
  // of 64, an added extension, and the partial download name of the stray entry itself.
  const std::vector<std::string> kept = {
      channel_jar_name(old_jar.sha256), channel_jar_name(new_jar.sha256),
      upper(std::string(64, 'd')),      std::string(63, 'e'),
      std::string(64, 'f') + ".jar",    partial_download_path(cache / stray, stray).filename().string(),
  };
  for (const auto& name : kept) write_file(cache / name, "x");
  write_file(cache / stray, "stray");
  // The old list does name this digest, but for a text file. Only jars protect an entry, so this
  // one goes and is absent from the expected names.
  write_file(cache / old_text.sha256, "notes");
  // This folder and the link made below have well-formed digest names that no jar uses. They stay
  // because only regular files are deleted.
  fs::create_directories(cache / std::string(64, 'b'));
  write_file(dir.path() / "outside", "outside");
  fs::create_symlink(dir.path() / "outside", cache / std::string(64, 'a'));

  // A way to the cache through a link touches nothing.
  const fs::path real = dir.path() / "real-launcher";
  // The arguments are the same as in the real prune further down, where the stray entry does go.
  // That it survives here is therefore due to the link alone.
  fs::rename(root / ".launcher", real);
  fs::create_directory_symlink(real, root / ".launcher");
  prune_channel_jars(root, {old_jar, old_text}, {new_jar});
  EXPECT_TRUE(fs::exists(real / "channel-jars" / stray));
  // Removing a link leaves the folder it points to untouched, so the rename that follows puts the
  // real tree back for the next prune.
  fs::remove(root / ".launcher");
  fs::rename(real, root / ".launcher");

  prune_channel_jars(root, {old_jar, old_text}, {new_jar});
  std::vector<std::string> expected = kept;
  expected.push_back(std::string(64, 'a'));
  expected.push_back(std::string(64, 'b'));
  std::ranges::sort(expected);
  EXPECT_EQ(cache_names(root), expected);
  EXPECT_EQ(read_file(dir.path() / "outside"), "outside");

  // A cache folder that is itself a link is left alone too.
  fs::rename(cache, dir.path() / "real-cache");
  fs::create_directory_symlink(dir.path() / "real-cache", cache);
  // The prune above already deleted the stray entry, so it is written again. With both lists empty
  // no digest is protected, and following the link would delete it.
  write_file(dir.path() / "real-cache" / stray, "stray");
  prune_channel_jars(root, {}, {});
  EXPECT_TRUE(fs::exists(dir.path() / "real-cache" / stray));
}

// Two releases served from one loopback host; the manifest at the stable
// address names the channel the test wants, as the switch compares them.
class ChannelSwitchTest : public ::testing::Test {
 protected:
  // The map keeps its paths sorted, so every manifest built from one release lists its files in
  // the same order and can be compared as a whole.
  struct Release {
    std::string channel;
    std::map<std::string, std::string> files;  // manifest path -> content
  };

  void SetUp() override {
    stable_ = {"stable-runtime",
               {{"minecraft/TeskClient_special.jar", "stable client"},
                {"libraries/tesk/shared.jar", "shared library"},
                {"libraries/tesk/stable-only.jar", "stable only"}}};
    beta_ = {"beta-runtime",
             {{"minecraft/TeskClient_special.jar", "beta client"},
              {"libraries/tesk/shared.jar", "shared library"},
              {"libraries/tesk/beta-only.jar", "beta only"}}};
    // Each channel has its own URL prefix, so the requests for the two releases can be counted
    // apart even where they share a path.
    for (const Release* release : {&stable_, &beta_}) {
      for (const auto& [path, content] : release->files)
        host_.route("GET", "/files/" + release->channel + "/" + path, test::FakeResponse::text(200, content));
    }
    // The handler looks at serving_ when a request arrives, not when the route is made, so one
    // address can name stable on one sync and beta on the next.
    host_.route("GET", "/manifest.json", [this](const test::FakeRequest&) {
      return test::FakeResponse::text(200, serialize_installed_manifest(manifest(*serving_)));
    });
  }

  // Each file's URL is its path, to be joined to the channel's base URL, which gives the address
  // routed in SetUp. Both releases carry the same version, so the version does not tell them
  // apart.
  Manifest manifest(const Release& release) const {
    Manifest manifest;
    manifest.version = "1.0.0";
    manifest.channel = release.channel;
    manifest.baseUrl = host_.url("/files/" + release.channel);
    for (const auto& [path, content] : release.files)
      manifest.files.push_back({path, path, core::sha256_hex(content), content.size(), {}, false});
    return manifest;
  }

  // The release must be chosen before the sync starts, because the manifest route dereferences
  // serving_. The requested channel is Stable on every call, so a switch shows only in the
  // manifest that is served. The wait callback returns at once, so waiting costs the test no time.
  std::expected<SyncedFiles, GameError> sync(const Release& release) {
    serving_ = &release;
    LaunchServices services;
    services.endpoints.stable_manifest_url = host_.url("/manifest.json");
    services.downloads.wait = [](std::chrono::milliseconds) {};
    LaunchReporter reporter(app_, *core_->launch);
    return sync_game_files(root_, GameChannel::Stable, reporter, core::make_cancel_flag(), services);
  }

  // The count runs over the whole life of the host and is not reset between syncs. A number that
  // stays the same from one sync to the next means that nothing was requested from that release.
  std::size_t fetched(const Release& release) const {
    std::size_t n = 0;
    for (const auto& request : host_.requests()) n += request.path.starts_with("/files/" + release.channel + "/");
    return n;
  }

  TempDir dir_;
  // Members are built in the order declared here: the folder comes first because its path goes
  // into the environment, and both variables are set before load_core runs. Teardown goes in
  // reverse, so core_ is let go before the variables and the folder.
  test::ScopedEnv data_{"TESK_DATA_ROOT", (dir_.path() / "data").c_str()};
  test::ScopedEnv manifest_url_{"TESK_GAME_MANIFEST_URL", nullptr};
  std::shared_ptr<core::Core> core_ = launcher::load_core();
  test::RecordingApp app_;
  test::LoopbackHttpServer host_;
  fs::path root_ = dir_.path() / "game";
  Release stable_;
  Release beta_;
  const Release* serving_ = nullptr;
};

TEST_F(ChannelSwitchTest, SwitchingBackFetchesNoJarAgain) {
  ASSERT_TRUE(sync(stable_).has_value());
  EXPECT_EQ(fetched(stable_), 3U);
  EXPECT_TRUE(cache_names(root_).empty());  // no switch, no stash
  // The name has the form of a digest but belongs to neither release, which makes it something the
  // prune should take at the next switch.
  const std::string older_release(64, 'c');
  write_file(channel_jar_path(root_, older_release), "a jar of an older release");

  // To beta: the shared library stays, the stable-only jars go to the cache.
  ASSERT_TRUE(sync(beta_).has_value());
  // Beta has three jars, but shared.jar has the same path and digest in both releases and is
  // already installed, so only two are requested.
  EXPECT_EQ(fetched(beta_), 2U);
  EXPECT_EQ(read_file(root_ / "minecraft/TeskClient_special.jar"), "beta client");
  EXPECT_FALSE(fs::exists(root_ / "libraries/tesk/stable-only.jar"));
  std::vector<std::string> stashed = {core::sha256_hex("stable client"), core::sha256_hex("stable only")};
  std::ranges::sort(stashed);
  EXPECT_EQ(cache_names(root_), stashed);  // the older release's entry was pruned

  // Back to stable: everything comes from the cache, and beta's jars are kept in turn.
  ASSERT_TRUE(sync(stable_).has_value());
  EXPECT_EQ(fetched(stable_), 3U);
  EXPECT_EQ(fetched(beta_), 2U);
  EXPECT_EQ(read_file(root_ / "minecraft/TeskClient_special.jar"), "stable client");
  EXPECT_EQ(read_file(root_ / "libraries/tesk/stable-only.jar"), "stable only");
  EXPECT_FALSE(fs::exists(root_ / "libraries/tesk/beta-only.jar"));
  // Comparing the whole manifest shows that the receipt now describes stable again, with its
  // channel and base URL and not just its files.
  EXPECT_EQ(read_installed_manifest(root_), manifest(stable_));
  // Restoring copies an entry and leaves it in the cache, so the two stable jars are still there
  // beside the two beta jars just stashed. The shared jar is missing because neither switch ever
  // dropped it.
  std::vector<std::string> both = {core::sha256_hex("stable client"), core::sha256_hex("stable only"),
                                   core::sha256_hex("beta client"), core::sha256_hex("beta only")};
  std::ranges::sort(both);
  EXPECT_EQ(cache_names(root_), both);

  // Nothing is fetched on a further launch either.
  ASSERT_TRUE(sync(stable_).has_value());
  EXPECT_EQ(fetched(stable_), 3U);
}

}  // namespace
}  // namespace tesk::game
