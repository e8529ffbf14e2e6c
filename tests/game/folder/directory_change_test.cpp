/*
 * Drives a change of the game folder through the launcher's commands, from picking and planning a
 * target to moving, reusing or downloading anew. An accepted apply_directory call only starts the
 * change; its progress and outcome arrive as events. Tests therefore call wait_for_end after each
 * accepted change, before they look at the disk or start another. They then compare the order of
 * stages with the folders, the current root and the saved setting. Tests of a real copy need a
 * second file system and are skipped without one.
 */
#include "game/folder/directory_change.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "game/folder/directory.h"
#include "support/command_fixture.h"
#include "support/polling.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::write_file;

// Mode 0755; a copy that loses the exec bits fails the comparison with it.
constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;

// A rename keeps the inode while a copy gets a new one, which is how a test tells the two apart.
ino_t inode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// Gives 0 for a path that cannot be read, which ShmDir takes as missing.
dev_t device_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

// A fresh folder on /dev/shm (another file system than the temporary folder),
// removed when the test ends; empty when there is none.
class ShmDir {
 public:
  // Leaves the path empty when /dev/shm is missing or on the same device as the other folder, so
  // callers must test for that and skip.
  explicit ShmDir(const fs::path& other) {
    if (device_of("/dev/shm") == 0 || device_of("/dev/shm") == device_of(other)) return;
    std::string pattern = "/dev/shm/tesk-test-XXXXXX";
    // mkdtemp replaces the X characters in the string itself, so the pattern must be writable and
    // holds the real name only after success.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ShmDir() {
    // The error code keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // A copy would be a second owner that removes the same folder.
  ShmDir(const ShmDir&) = delete;
  ShmDir& operator=(const ShmDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A small game: the client jar, a Java launcher with its exec bit, a link,
// a file of several copy blocks and a personal save.
void write_game(const fs::path& root) {
  write_file(root / "minecraft/TeskClient_special.jar", "jar bytes");
  write_file(root / "java/bin/java", "#!/bin/sh\necho java\n");
  fs::permissions(root / "java/bin/java", kExecutable);
  // The 17 extra bytes make the size odd, so the last block is a partial one for any power-of-two
  // block size above 1.
  write_file(root / "assets/big.bin", std::string(3 * 1024 * 1024 + 17, 'b'));
  write_file(root / "game/saves/world/level.dat", "level");
  // A relative target is resolved from the folder that holds the link, here the root, so for
  // dir/old it points at dir/minecraft and dangles. A copy must recreate the link's text and not
  // follow it.
  fs::create_symlink("../minecraft/TeskClient_special.jar", root / "libraries-link");
}

class DirectoryChangeTest : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // The hook is looked up at each request, so a test can set or clear it after SetUp; while it
    // is empty the real free space is used.
    register_directory_commands(*dispatcher_, DirectoryServices{.free_space = [this](const fs::path& path) {
      return free_space ? free_space(path) : available_space(path);
    }});
  }

  // Changes the setting in memory only. The config file is not written, so a later empty
  // saved_game_root shows that a failed change saved nothing.
  void use_game_root(const fs::path& root) {
    core_->config.with([&](core::Config& config) { config.gameRoot = root.string(); });
  }
  fs::path current_root() { return game_root(core_->config); }
  // Empty text stands for an empty file, a missing key and a setting emptied in favor of the
  // default folder alike.
  std::string saved_game_root() {
    const auto text = test::read_file_if_any(config_file());
    return text.empty() ? std::string() : json::parse(text).value("gameRoot", std::string());
  }

  // Returns the directory events of the whole test, also those of earlier changes; consumed_ marks
  // where the current change begins.
  std::vector<json> directory_events() {
    std::vector<json> events;
    for (const auto& [name, payload] : app_.sink.events())
      if (name == core::event_names::kDirectory) events.push_back(json::parse(payload));
    return events;
  }
  // Waits for the next change's one final event; returns the events that
  // change sent.
  std::vector<json> wait_for_end() {
    // Finds the first event from consumed_ on that is not progress, or the list's size if it has
    // not arrived. With progress, progress, finished and consumed_ at 0 the result is 2.
    const auto final_at = [&](const std::vector<json>& events) {
      for (std::size_t i = consumed_; i < events.size(); ++i)
        if (events[i]["type"] != "progress") return i;
      return events.size();
    };
    EXPECT_TRUE(test::wait_until(
        [&] {
          const auto events = directory_events();
          return final_at(events) < events.size();
        },
        std::chrono::seconds(60)));
    // The final event can be seen before the moving flag is cleared, and a new change started in
    // between could be refused as busy.
    EXPECT_TRUE(test::wait_until([&] { return !core_->busy.with([](auto& flags) { return flags.moving; }); },
                                 std::chrono::seconds(5)));
    const auto events = directory_events();
    // Without a final event the index is already the size, so adding 1 would pass the end; the
    // minimum prevents that. With the final event at index 3, last is 4 and the next call starts
    // reading there.
    const std::size_t last = std::min(final_at(events) + 1, events.size());
    std::vector<json> run(events.begin() + static_cast<std::ptrdiff_t>(consumed_),
                          events.begin() + static_cast<std::ptrdiff_t>(last));
    consumed_ = last;
    return run;
  }
  // Folds consecutive progress events of one stage into one name and ends with the type of the
  // final event. Moving, moving, finished becomes moving, finished, so the number of reports does
  // not matter.
  static std::vector<std::string> stages(const std::vector<json>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) {
      const std::string stage = event["type"] == "progress" ? event["stage"].get<std::string>() : "";
      if (event["type"] != "progress") {
        out.push_back(event["type"].get<std::string>());
      } else if (out.empty() || out.back() != stage) {
        out.push_back(stage);
      }
    }
    return out;
  }
  // Starts a change and returns the direct reply: "null" when it was accepted, an error when it
  // was refused before starting.
  core::Reply apply(const std::string& mode, const fs::path& target) {
    return call("apply_directory", {{"mode", mode}, {"target", target.string()}});
  }
  // Only for replies with a JSON body; text replies are told apart by their kind alone.
  static json error_of(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return json::parse(reply.body);
  }

  // Stands in for the free space query; a result of nullopt means that the space is unknown.
  std::function<std::optional<std::uint64_t>(const fs::path&)> free_space;
  std::size_t consumed_ = 0;  // directory events that wait_for_end handed out
};

TEST_F(DirectoryChangeTest, MoveWithinOneFileSystemIsARename) {
  const fs::path old_root = dir_ / "games/old";
  const fs::path new_root = dir_ / "games/new";
  write_game(old_root);
  use_game_root(old_root);
  const ino_t inode = inode_of(old_root);

  ASSERT_EQ(apply("move", new_root).body, "null");
  const auto events = wait_for_end();

  // No scanning or removingOld stage: a rename copies nothing and leaves no old folder to remove.
  EXPECT_EQ(stages(events), (std::vector<std::string>{"preparing", "moving", "switching", "finished"}));
  EXPECT_EQ(events.back(), json::parse(R"({"type":"finished","result":{"oldRootKept":null,"cleanupFailed":false},)"
                                       R"("gameRoot":")" +
                                       new_root.string() + R"("})"));
  // The same inode under the new name proves that the folder itself was moved.
  EXPECT_EQ(inode_of(new_root), inode);
  EXPECT_FALSE(fs::exists(old_root));
  // A copy is built under this name beside the target, and none may be left at the end.
  EXPECT_FALSE(fs::exists(dir_ / "games/new.tesk-moving"));
  EXPECT_EQ(current_root(), new_root);
  EXPECT_EQ(saved_game_root(), new_root.string());
  EXPECT_EQ(app_.taskbar.back().state, core::TaskbarProgress::State::None);
}

// A rename cannot cross file systems, so after the moving stage the change goes on to scan, copy,
// switch the setting and only then remove the old folder.
TEST_F(DirectoryChangeTest, MoveToAnotherFileSystemCopiesKeepingModesAndLinks) {
  const ShmDir shm(dir_.path());
  if (shm.path().empty()) GTEST_SKIP() << "no /dev/shm on another file system";
  const fs::path old_root = dir_ / "old";
  const fs::path new_root = shm.path() / "MC";
  write_game(old_root);
  use_game_root(old_root);

  ASSERT_EQ(apply("move", new_root).body, "null");
  const auto events = wait_for_end();

  // "copying" reports come at most every 60 ms after the last report, so a
  // copy this small may send none; those sent count against the scanned bytes.
  auto seen = stages(events);
  std::erase(seen, "copying");
  EXPECT_EQ(seen,
            (std::vector<std::string>{"preparing", "moving", "scanning", "switching", "removingOld", "finished"}));
  for (const auto& event : events) {
    if (event.value("stage", "") != "copying") continue;
    // The sizes of the big file, the jar, the launcher script and the save: 3145728 + 17 + 9 + 20
    // + 5 = 3145779. The link adds nothing.
    EXPECT_EQ(event["total"], 3 * 1024 * 1024 + 17 + 9 + 20 + 5);
    EXPECT_LE(event["done"].get<std::uint64_t>(), event["total"].get<std::uint64_t>());
  }
  EXPECT_EQ(events.back()["result"], json::parse(R"({"oldRootKept":null,"cleanupFailed":false})"));
  // The mode must travel with the content, or the copied Java launcher could not be started.
  EXPECT_EQ(fs::status(new_root / "java/bin/java").permissions(), kExecutable);
  EXPECT_EQ(read_file(new_root / "assets/big.bin"), std::string(3 * 1024 * 1024 + 17, 'b'));
  EXPECT_EQ(read_file(new_root / "game/saves/world/level.dat"), "level");
  ASSERT_TRUE(fs::is_symlink(new_root / "libraries-link"));
  // The link's text is compared, since its target does not exist.
  EXPECT_EQ(fs::read_symlink(new_root / "libraries-link"), "../minecraft/TeskClient_special.jar");
  EXPECT_FALSE(fs::exists(old_root));
  EXPECT_FALSE(fs::exists(shm.path() / "MC.tesk-moving"));
  EXPECT_EQ(saved_game_root(), new_root.string());
}

TEST_F(DirectoryChangeTest, CancelWhileCopyingRollsBackAndKeepsTheSettings) {
  const ShmDir shm(dir_.path());
  if (shm.path().empty()) GTEST_SKIP() << "no /dev/shm on another file system";
  const fs::path old_root = dir_ / "old";
  const fs::path new_root = shm.path() / "MC";
  write_game(old_root);
  use_game_root(old_root);
  // The space test comes right before the copy: the player cancels there, and
  // the copy stops at its first entry.
  free_space = [this](const fs::path&) -> std::optional<std::uint64_t> {
    EXPECT_EQ(call("cancel_directory").body, "null");
    // Unknown space does not stop the change, so it goes on to the copy, where the cancellation is
    // noticed. A small number here would end it with notEnoughSpace instead.
    return std::nullopt;
  };

  ASSERT_EQ(apply("move", new_root).body, "null");
  const auto events = wait_for_end();

  // Rolling back comes before the final event, so the partial copy is already gone when failed
  // arrives.
  EXPECT_EQ(stages(events), (std::vector<std::string>{"preparing", "moving", "scanning", "rollingBack", "failed"}));
  EXPECT_EQ(events.back(), json::parse(R"({"type":"failed","code":"directory.cancelled","detail":null})"));
  EXPECT_FALSE(fs::exists(shm.path() / "MC.tesk-moving"));
  EXPECT_FALSE(fs::exists(new_root));
  // The old folder is removed only after a complete copy and the switch, so the source is still
  // whole here.
  EXPECT_EQ(read_file(old_root / "assets/big.bin").size(), 3U * 1024 * 1024 + 17);
  EXPECT_EQ(current_root(), old_root);
  EXPECT_EQ(saved_game_root(), "");
  EXPECT_EQ(app_.taskbar.back().state, core::TaskbarProgress::State::Error);

  // The next change starts with a fresh flag.
  free_space = nullptr;
  // The hook had to be cleared as well, since it would cancel this run again.
  ASSERT_EQ(apply("move", new_root).body, "null");
  EXPECT_EQ(wait_for_end().back()["type"], "finished");
}

TEST_F(DirectoryChangeTest, TooLittleFreeSpaceGivesNotEnoughSpace) {
  const ShmDir shm(dir_.path());
  if (shm.path().empty()) GTEST_SKIP() << "no /dev/shm on another file system";
  const fs::path old_root = dir_ / "old";
  const fs::path new_root = shm.path() / "MC";
  write_game(old_root);
  use_game_root(old_root);
  // A left-over of an earlier copy is cleared first.
  write_file(shm.path() / "MC.tesk-moving/partial", "x");
  free_space = [](const fs::path&) -> std::optional<std::uint64_t> { return 1000; };

  ASSERT_EQ(apply("move", new_root).body, "null");
  const auto events = wait_for_end();

  // The content of 3145779 bytes plus a reserve of 64 MiB (67108864) gives 70254643.
  const std::uint64_t required = 3 * 1024 * 1024 + 17 + 9 + 20 + 5 + 64ULL * 1024 * 1024;
  EXPECT_EQ(stages(events), (std::vector<std::string>{"preparing", "moving", "scanning", "rollingBack", "failed"}));
  EXPECT_EQ(events.back()["code"], "directory.notEnoughSpace");
  // Needed bytes, a slash, then available bytes: "70254643/1000".
  EXPECT_EQ(events.back()["detail"], std::to_string(required) + "/1000");
  // This also covers the left-over written above, which had the same name.
  EXPECT_FALSE(fs::exists(shm.path() / "MC.tesk-moving"));
  EXPECT_TRUE(fs::exists(old_root / "java/bin/java"));
  EXPECT_EQ(current_root(), old_root);
  EXPECT_EQ(saved_game_root(), "");
}

TEST_F(DirectoryChangeTest, AHeldFolderLockGivesBusy) {
  const fs::path old_root = dir_ / "old";
  const fs::path new_root = dir_ / "new";
  write_game(old_root);
  use_game_root(old_root);
  // Holds the lock on the source in the first pass and on the target in the second, as a change
  // needs both. The lock is local to the loop body, so it is released before the next pass.
  for (const auto& locked : {old_root, new_root}) {
    SCOPED_TRACE(locked.string());
    const auto lock = lock_game_folder(locked);
    ASSERT_TRUE(lock.has_value());
    // The call is still accepted: the folder locks are tried after the start, so busy arrives as
    // an event and not as the reply.
    ASSERT_EQ(apply("move", new_root).body, "null");
    const auto events = wait_for_end();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(stages(events), (std::vector<std::string>{"preparing", "failed"}));
    EXPECT_EQ(events.back(), json::parse(R"({"type":"failed","code":"directory.busy","detail":null})"));
    EXPECT_TRUE(fs::exists(old_root / "java/bin/java"));
    // Holds in the second pass too, so locking a folder that does not exist must not create it.
    EXPECT_FALSE(fs::exists(new_root));
    EXPECT_EQ(current_root(), old_root);
  }
}

TEST_F(DirectoryChangeTest, PlanFindsTheProblemsInOrder) {
  const fs::path current = dir_ / "g/MC";
  write_game(current);
  use_game_root(current);
  write_file(dir_ / "file", "x");
  write_file(dir_ / "full/notes.txt", "x");
  write_file(dir_ / "installed/minecraft/TeskClient_special.jar", "jar");
  write_file(dir_ / "installed/other.txt", "x");
  struct Case {
    std::string target;
    json problem;
  };
  // Targets are compared after normalizing, so a trailing slash or x/.. still means the current
  // folder. Overlap counts in both directions, inside the current folder and around it, but goes
  // by whole path components: g/MC2 merely begins with the text g/MC. A folder with other content
  // is a problem unless a game is installed in it.
  const std::vector<Case> cases = {
      {(dir_ / "g/MC/").string(), "sameAsCurrent"},
      {(dir_ / "g/x/../MC").string(), "sameAsCurrent"},
      {(dir_ / "g/MC/new").string(), "overlapsCurrent"},
      {(dir_ / "g").string(), "overlapsCurrent"},
      {(dir_ / "g/MC2").string(), nullptr},
      // Linux folder names are case-sensitive: another folder.
      {(dir_ / "g/mc").string(), nullptr},
      {(data() / "inside").string(), "overlapsLauncher"},
      {(dir_ / "file").string(), "notADirectory"},
      {(dir_ / "full").string(), "notEmpty"},
      {(dir_ / "installed").string(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto plan = value_of(call("plan_directory", {{"target", c.target}}));
    EXPECT_EQ(plan["problem"], c.problem);
    EXPECT_EQ(plan["current"], current.string());
    // The target comes back as it was given, not normalized.
    EXPECT_EQ(plan["target"], c.target);
  }
  const auto installed = value_of(call("plan_directory", {{"target", (dir_ / "installed").string()}}));
  // An ordered object keeps the keys in written order, so comparing the dumped text also fixes the
  // order of the reply's fields.
  const nlohmann::ordered_json expected = {{"current", current.string()}, {"target", (dir_ / "installed").string()},
                                           {"problem", nullptr},          {"targetHasGame", true},
                                           {"targetEmpty", false},        {"sourceEmpty", false}};
  EXPECT_EQ(installed.dump(), expected.dump());
  // A null target asks about the default folder, which does not exist yet and so counts as empty.
  const auto fallback = value_of(call("plan_directory", {{"target", nullptr}}));
  EXPECT_EQ(fallback["target"], (dir_ / "home/.teskclient-orvik").string());
  EXPECT_EQ(fallback["targetEmpty"], true);
}

TEST_F(DirectoryChangeTest, ApplyRefusesBeforeStarting) {
  const fs::path current = dir_ / "g/MC";
  write_game(current);
  use_game_root(current);
  write_file(dir_ / "full/notes.txt", "x");

  // The detail names the problem that the plan found.
  EXPECT_EQ(error_of(apply("move", dir_ / "full")), json::parse(R"({"code":"directory.invalid","detail":"NotEmpty"})"));
  EXPECT_EQ(error_of(apply("move", "relative/folder"))["code"], "directory.invalid");
  // An unknown mode gives a plain text reply, not an error with a code.
  EXPECT_EQ(call("apply_directory", {{"mode", "jump"}, {"target", "/x"}}).kind, core::Reply::Kind::Text);

  // A running game blocks a change even if no file would be moved.
  core_->busy.with([](core::BusyFlags& flags) { flags.running = true; });
  EXPECT_EQ(error_of(apply("redownload", dir_ / "new"))["code"], "directory.busy");
  // Replaces all flags at once, so running is cleared and only signingIn is set, which does not
  // block a change.
  core_->busy.with([](core::BusyFlags& flags) { flags = core::BusyFlags{.signingIn = true}; });
  // The mode may also be an object with the mode's name as its key and null as its value.
  EXPECT_EQ(call("apply_directory", {{"mode", {{"redownload", nullptr}}}, {"target", (dir_ / "new").string()}}).body,
            "null");
  EXPECT_EQ(wait_for_end().back()["type"], "finished");
  // The change may clear only its own flag; resetting them all would end a sign-in that is still
  // going on.
  EXPECT_TRUE(core_->busy.with([](core::BusyFlags& flags) { return flags.signingIn; }));

  // While the variable dictates the root, a new setting would have no effect, so applying is
  // refused but planning still answers.
  const test::ScopedEnv forced("TESK_GAME_ROOT", (dir_ / "forced").c_str());
  EXPECT_EQ(error_of(apply("move", dir_ / "other"))["code"], "directory.overridden");
  EXPECT_EQ(call("plan_directory", {{"target", (dir_ / "other").string()}}).kind, core::Reply::Kind::Value);
}

TEST_F(DirectoryChangeTest, UseExistingAndRedownloadKeepTheOldFolder) {
  const fs::path current = dir_ / "g/MC";
  write_game(current);
  use_game_root(current);
  const fs::path existing = dir_ / "installed";
  write_file(existing / "minecraft/TeskClient_special.jar", "jar");
  write_file(existing / "other.txt", "x");

  // The plan sees no problem in a folder with an installed game, so the change starts; a move then
  // fails because it needs an empty target.
  ASSERT_EQ(apply("move", existing).body, "null");
  EXPECT_EQ(wait_for_end().back(), json::parse(R"({"type":"failed","code":"directory.targetNotEmpty","detail":null})"));

  ASSERT_EQ(apply("useExisting", existing).body, "null");
  auto end = wait_for_end().back();
  // Neither of these modes removes the old folder, so its path is reported, where a finished move
  // gives null.
  EXPECT_EQ(end["result"]["oldRootKept"], current.string());
  EXPECT_EQ(end["result"]["cleanupFailed"], false);
  EXPECT_EQ(current_root(), existing);
  EXPECT_TRUE(fs::exists(current / "java/bin/java"));
  // The two entries are the minecraft folder and other.txt.
  EXPECT_EQ(std::distance(fs::directory_iterator(existing), fs::directory_iterator()), 2);  // write test gone

  // Back to the default folder: the setting is emptied so the default applies.
  const fs::path fallback = dir_ / "home/.teskclient-orvik";
  ASSERT_EQ(apply("redownload", fallback).body, "null");
  end = wait_for_end().back();
  EXPECT_EQ(end["gameRoot"], fallback.string());
  EXPECT_EQ(end["result"]["oldRootKept"], existing.string());
  EXPECT_TRUE(fs::is_directory(fallback));
  EXPECT_EQ(saved_game_root(), "");
  EXPECT_EQ(current_root(), fallback);
}

TEST_F(DirectoryChangeTest, PickProposesTheFolderOrASubfolder) {
  write_file(dir_ / "busy/notes.txt", "x");
  fs::create_directories(dir_ / "empty");
  struct Case {
    std::optional<fs::path> chosen;
    json reply;
  };
  // Without a chosen folder the reply is null. An empty or missing folder is proposed itself,
  // without its trailing slash, while one with content gets a TeskClient subfolder, as the file
  // system root does.
  const std::vector<Case> cases = {
      {std::nullopt, nullptr},
      {dir_ / "empty", (dir_ / "empty").string()},
      {dir_ / "missing/", (dir_ / "missing").string()},
      {dir_ / "busy", (dir_ / "busy/TeskClient").string()},
      {fs::path("/"), "/TeskClient"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen ? c.chosen->string() : "cancel");
    app_.dialogs.set_answer(c.chosen);
    EXPECT_EQ(value_of(call("pick_directory")), c.reply);
  }
  EXPECT_EQ(app_.dialogs.requests().back().kind, platform::FileDialogRequest::Kind::Folder);
}

TEST_F(DirectoryChangeTest, OpenGameDirCreatesAndOpensTheFolder) {
  const fs::path root = dir_ / "my games/MC";
  use_game_root(root);
  EXPECT_EQ(call("open_game_dir").body, "null");
  EXPECT_TRUE(fs::is_directory(root));
  // The folder is opened by its URL, in which the space becomes %20 and the slashes stay.
  EXPECT_EQ(app_.opened.back(), "file://" + dir_.path().string() + "/my%20games/MC");

  // The text of the failure is passed on as the detail of the error.
  app_.open_failure = "no handler";
  EXPECT_EQ(error_of(call("open_game_dir")), json::parse(R"({"code":"open.failed","detail":"no handler"})"));
}

}  // namespace
}  // namespace tesk::game
