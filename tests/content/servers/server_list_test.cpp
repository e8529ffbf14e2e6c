/*
 * Runs the server list commands against a real servers.dat in a temporary game folder. Most tests
 * write the file as an NBT tree, send a command through the dispatcher, then compare both the JSON
 * reply and the tree or bytes left on disk. Both are needed, because the reply leaves out entries
 * and fields that the file must keep. Refusals are checked by comparing the file's bytes before
 * and after. The last test uses a local listener that never answers to see that waiting pings do
 * not hold up other commands.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "content/servers/nbt.h"
#include "content/servers/servers_dat.h"
#include "core/busy.h"
#include "core/core.h"
#include "platform/loopback_socket.h"
#include "support/command_fixture.h"
#include "support/polling.h"

namespace tesk::content::servers {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Stores the bytes unchanged, without the conversion nbt_string does, so characters above FFFF
// have to be spelled here as two three-byte halves.
NbtValue text(std::string_view value) { return NbtValue{NbtString{std::string(value)}}; }

// The order of the entries is part of the comparison, so expected trees must list them as the file
// does.
NbtValue server(std::initializer_list<NbtEntry> entries) { return NbtValue{NbtCompound(entries)}; }

class ServerListTest : public test::CommandFixture {
 protected:
  // These members are initialised in the order they are declared, and both that follow depend on
  // this path.
  fs::path game = dir_ / "G";
  test::ScopedEnv game_env{"TESK_GAME_ROOT", game.c_str()};
  fs::path file = servers_dat_path(game);

  // Dereferences the result unchecked, so the tree must be one that can be written.
  void write_root(const NbtCompound& root) { test::write_file(file, *write_nbt_file(root)); }
  // For files known to be readable only; tests with damaged or oversized files compare raw bytes
  // instead.
  NbtCompound read_root() { return *read_nbt_file(test::read_file(file)); }

  // Parsing the reply again into plain json makes comparisons ignore the order of keys.
  json list(const core::Reply& reply) { return json::parse(value_of(reply).dump()); }
  // A reply of the wrong kind is reported but does not end the test, so the body is still parsed.
  json error(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return json::parse(reply.body);
  }
};

TEST_F(ServerListTest, MissingFileListsEmptyAndAddCreatesAFileWithOnlyTheList) {
  EXPECT_EQ(list(call("server_list")), json::array());
  // The control character and outer spaces are removed from the name, and the address also loses
  // its trailing dots.
  const auto added = list(call("server_add", {{"name", " Hub\x01 "}, {"address", "  play.example.org.. "}}));
  EXPECT_EQ(added, json::parse(R"([{"name":"Hub","address":"play.example.org","icon":null}])"));
  // The new entry has a name and an ip but no icon, although the reply shows the icon as null.
  const NbtCompound expected{
      {"servers",
       NbtValue{NbtList{kNbtCompound, {server({{"name", text("Hub")}, {"ip", text("play.example.org")}})}}}}};
  EXPECT_EQ(read_root(), expected);
}

TEST_F(ServerListTest, EntriesReadAsThePageSeesThem) {
  const std::string icon_lines = "iVBOR\r\nw0KG\ngo=";
  // A missing name is shown as "Minecraft Server", while an empty one stays empty. Line breaks
  // inside an icon are removed before use, but other characters outside base64 make it null. The
  // last two entries are not listed, since one has a blank ip and the other a number.
  write_root({{"servers",
               NbtValue{NbtList{kNbtCompound,
                                {server({{"ip", text(" a.example ")}, {"icon", text(icon_lines)}}),
                                 server({{"name", text("")}, {"ip", text("b.example")}, {"icon", text("no spaces!")}}),
                                 server({{"name", text("blank")}, {"ip", text("  ")}}),
                                 server({{"name", text("number")}, {"ip", NbtValue{std::int32_t{5}}}})}}}}});
  EXPECT_EQ(list(call("server_list")), json::parse(R"([
    {"name":"Minecraft Server","address":"a.example","icon":"data:image/png;base64,iVBORw0KGgo="},
    {"name":"","address":"b.example","icon":null}])"));
}

TEST_F(ServerListTest, AddKeepsEverythingElseAndMovesTheListToTheEnd) {
  // Held as bits, so the comparison with the tree read back works although the value is a NaN.
  const NbtValue nan{NbtFloat{0x7FA00001}};
  const auto kept_server = server({{"ip", text("old.example")},
                                   {"acceptTextures", NbtValue{std::int8_t{1}}},
                                   {"name", text("Old \xED\xA0\xBD\xED\xB8\x80")},
                                   {"extra", nan}});
  // The name servers occurs twice. The first list is the one that is read and extended; the second
  // does not appear in the expected tree.
  write_root({{"before", nan},
              {"servers", NbtValue{NbtList{kNbtCompound, {kept_server}}}},
              {"servers", NbtValue{NbtList{kNbtCompound, {server({{"ip", text("second.example")}})}}}},
              {"after", NbtValue{NbtLongArray{-1, 2}}}});
  const auto added = list(call("server_add", {{"name", "Grin \xF0\x9F\x98\x80"}, {"address", "new.example"}}));
  EXPECT_EQ(added, json::parse(R"([{"name":"Old 😀","address":"old.example","icon":null},
                                   {"name":"Grin 😀","address":"new.example","icon":null}])"));
  // The added name was sent with a four-byte character and is stored as two halves. Fields the
  // commands do not use, such as acceptTextures and extra, stay with their server in their old
  // order.
  const NbtCompound expected{
      {"before", nan},
      {"after", NbtValue{NbtLongArray{-1, 2}}},
      {"servers", NbtValue{NbtList{kNbtCompound,
                                   {kept_server, server({{"name", text("Grin \xED\xA0\xBD\xED\xB8\x80")},
                                                         {"ip", text("new.example")}})}}}}};
  EXPECT_EQ(read_root(), expected);
}

TEST_F(ServerListTest, AddRefusals) {
  write_root({{"servers", NbtValue{NbtList{kNbtCompound, {server({{"ip", text("Play.Example.org")}})}}}}});
  const std::string before = test::read_file(file);
  // Addresses are compared without regard to case.
  EXPECT_EQ(error(call("server_add", {{"name", "x"}, {"address", "play.example.ORG"}})),
            json::parse(R"({"code":"server.exists","detail":null})"));
  EXPECT_EQ(error(call("server_add", {{"name", "x"}, {"address", "a b"}})),
            json::parse(R"({"code":"server.badAddress","detail":null})"));
  // The address is new and well formed, so only the running game can be the reason for the
  // refusal.
  core_->busy.lock()->running = true;
  EXPECT_EQ(error(call("server_add", {{"name", "x"}, {"address", "c.example"}})),
            json::parse(R"({"code":"launch.alreadyRunning","detail":null})"));
  EXPECT_EQ(error(call("server_remove", {{"address", "play.example.org"}})),
            json::parse(R"({"code":"launch.alreadyRunning","detail":null})"));
  core_->busy.lock()->running = false;
  // Compared after all the refusals at once: none of them may rewrite the file, not even with
  // equal content.
  EXPECT_EQ(test::read_file(file), before);
  // The same host with the default port written out is another address.
  EXPECT_EQ(list(call("server_add", {{"name", ""}, {"address", "play.example.org:25565"}})).size(), 2u);
}

TEST_F(ServerListTest, NamesAreCleanedAndCut) {
  const std::string hundred(100, 'n');
  // Nothing is left of this name after cleaning, and the entry then lists under the default name.
  // An empty name stored in the file would have been listed as empty.
  call("server_add", {{"name", "\x7F \t\x1F"}, {"address", "a.example"}});
  const auto listed = list(call("server_add", {{"name", hundred}, {"address", "b.example"}}));
  EXPECT_EQ(listed[0]["name"], "Minecraft Server");
  EXPECT_EQ(listed[1]["name"], std::string(64, 'n'));
}

TEST_F(ServerListTest, RemoveTakesEveryMatchInAnyCaseAndKeepsUnusableEntries) {
  // Not shown in any list, but it belongs to the user's file and has to survive a removal.
  const auto blank = server({{"name", text("blank")}, {"ip", text(" ")}});
  const auto other = server({{"ip", text("other.example")}, {"keep", NbtValue{NbtIntArray{7}}}});
  write_root({{"servers", NbtValue{NbtList{kNbtCompound,
                                           {server({{"ip", text(" Hub.Example ")}}), blank, other,
                                            server({{"ip", text("hub.example")}, {"name", text("again")}})}}}}});
  // Spaces around the address are ignored on both sides, so this matches the first and the last
  // entry.
  const auto listed = list(call("server_remove", {{"address", " HUB.EXAMPLE "}}));
  EXPECT_EQ(listed, json::parse(R"([{"name":"Minecraft Server","address":"other.example","icon":null}])"));
  // Read from the file and not from the reply, which would hide the blank entry.
  EXPECT_EQ(servers_list_of(read_root()), (std::vector<NbtValue>{blank, other}));
  const std::string before = test::read_file(file);
  EXPECT_EQ(error(call("server_remove", {{"address", "nobody.example"}})),
            json::parse(R"({"code":"server.gone","detail":null})"));
  EXPECT_EQ(test::read_file(file), before);
}

TEST_F(ServerListTest, AnUnreadableFileIsKeptAsideBeforeAnAddReplacesIt) {
  const std::string broken = "\x0A\x00\x00\x08\x00\x02ip\x00\x05cut";
  test::write_file(file, broken);
  // Reading treats the damaged file as an empty list, which is why the removal below finds nothing
  // to remove.
  EXPECT_EQ(list(call("server_list")), json::array());
  EXPECT_EQ(error(call("server_remove", {{"address", "cut"}}))["code"], "server.gone");
  EXPECT_EQ(list(call("server_add", {{"name", "n"}, {"address", "a.example"}})).size(), 1u);
  std::vector<std::string> aside;
  // The rest of the file name varies, so the folder is searched by prefix.
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().starts_with("servers.dat.broken-"))
      aside.push_back(test::read_file(entry.path()));
  // Exactly one copy, holding the original bytes.
  EXPECT_EQ(aside, std::vector<std::string>{broken});
}

// The file at the bound reads; one byte more (trailing bytes that would
// otherwise be ignored) is not read, lists as empty and is never written over.
TEST_F(ServerListTest, AFileOverTheBoundIsNeitherReadNorReplaced) {
  const NbtCompound root{{"servers", NbtValue{NbtList{kNbtCompound, {server({{"ip", text("a.example")}})}}}},
                         {"pad", NbtValue{NbtByteArray{}}}};
  // The array's length field has a fixed size, so each added element makes the file exactly one
  // byte longer, and the gap to the bound can be filled in one step.
  const std::size_t fill = kMaxServersFileBytes - write_nbt_file(root)->size();
  auto padded = root;
  padded[1].value = NbtValue{NbtByteArray(fill, 1)};
  const std::string at_bound = *write_nbt_file(padded);
  ASSERT_EQ(at_bound.size(), kMaxServersFileBytes);
  test::write_file(file, at_bound);
  EXPECT_EQ(list(call("server_list")).size(), 1u);

  // The extra byte comes after the root's end, so only the size check can reject this file.
  test::write_file(file, at_bound + "x");
  EXPECT_EQ(list(call("server_list")), json::array());
  EXPECT_EQ(error(call("server_add", {{"name", "n"}, {"address", "b.example"}})),
            json::parse(R"({"code":"server.saveFailed","detail":"File too large"})"));
  EXPECT_EQ(error(call("server_remove", {{"address", "a.example"}}))["code"], "server.gone");
  EXPECT_EQ(test::read_file(file), at_bound + "x");
  // The folder holds servers.dat alone: no copy was set aside and no temporary file was left
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ServerListTest, SaveFailures) {
  // A list of strings cannot take a server compound.
  write_root({{"servers", NbtValue{NbtList{kNbtString, {text("a.example")}}}}});
  const auto refused = error(call("server_add", {{"name", "n"}, {"address", "b.example"}}));
  EXPECT_EQ(refused["code"], "server.saveFailed");
  EXPECT_TRUE(refused["detail"].is_string());
  // A folder where the file should be.
  fs::remove(file);
  // The child keeps the folder from being empty, so it cannot simply be removed to make room for
  // the file.
  fs::create_directories(file / "inside");
  const auto failed = error(call("server_add", {{"name", "n"}, {"address", "b.example"}}));
  EXPECT_EQ(failed["code"], "server.saveFailed");
  EXPECT_TRUE(failed["detail"].is_string());
}

// The page pings every listed server at once. Peers that never answer keep
// their pings waiting for each other, not for the pool that every other
// command needs: the skin library answers while all of them still wait.
TEST_F(ServerListTest, PingsToSilentPeersLeaveOtherCommandsTheirThreads) {
  constexpr int kPings = 200;
  // Optional, so that the test can close the listener while the pings are still waiting.
  std::optional<platform::LoopbackListener> silent{*platform::LoopbackListener::open(0)};
  const std::string address = "127.0.0.1:" + std::to_string(silent->port());
  // Shared with the callbacks, which may still run after a failed wait has ended the test body.
  const auto answered = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < kPings; ++i)
    dispatcher_->dispatch(core::Call{"server_ping", json{{"address", address}}, {}},
                          [answered](core::Reply) { ++*answered; });
  EXPECT_EQ(value_of(call("skin_library")).is_object(), true);
  // Shows that the call above finished while the pings were still open, not after they had ended.
  EXPECT_EQ(answered->load(), 0);
  // Closed, the listener refuses what is left, and the pings end soon.
  silent.reset();
  // The two minutes are only an upper limit; the wait ends as soon as the last ping has replied.
  EXPECT_TRUE(test::wait_until([&] { return answered->load() == kPings; }, std::chrono::minutes(2)));
}

}  // namespace
}  // namespace tesk::content::servers
