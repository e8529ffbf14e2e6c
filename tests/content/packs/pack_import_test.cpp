// install_pack: classification, the file stem, the free name, and imports at the same time.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "content/packs/pack_fixture.h"
#include "content/packs/pack_import.h"
#include "platform/process.h"

namespace tesk::test {
namespace {

namespace fs = std::filesystem;
using content::packs::classify_pack_archive;
using content::packs::pack_file_stem;
using content::packs::PackKind;
using nlohmann::ordered_json;

TEST(PackImportRules, ClassifiesByEntryNames) {
  struct Case {
    std::vector<std::string> names;
    const char* answer;  // kind or error key
  };
  // Backslashes count as slashes, leading ones are ignored and case does not matter. A pack.mcmeta
  // at the root wins over a shaders folder. "Nested" means that a pack starts one folder down: a
  // loose readme.txt beside that folder does not change this, but a second top folder or one more
  // level gives "invalid".
  const Case cases[] = {
      {{"PACK.MCMETA", "assets/x.png"}, "resource"},
      {{"\\pack.mcmeta"}, "resource"},
      {{"//pack.mcmeta"}, "resource"},
      {{"shaders/"}, "shader"},
      {{"Shaders\\final.fsh"}, "shader"},
      {{"shaders/a.fsh", "pack.mcmeta"}, "resource"},
      {{}, "pack.invalid"},
      {{"My Pack/", "My Pack/pack.mcmeta", "My Pack/assets/a.png"}, "pack.nested"},
      {{"My Pack\\shaders\\a.fsh", "readme.txt"}, "pack.nested"},
      {{"A/pack.mcmeta", "B/x.png"}, "pack.invalid"},
      {{"A/inner/pack.mcmeta"}, "pack.invalid"},
      {{"readme.txt"}, "pack.invalid"},
  };
  for (const auto& c : cases) {
    const auto kind = classify_pack_archive(c.names);
    // A kind or an error code becomes one string, so both outcomes fit in the same table.
    const std::string answer = kind ? (*kind == PackKind::ResourcePack ? "resource" : "shader") : kind.error().code;
    // The case without names has no element 0, so the message must not index it.
    EXPECT_EQ(answer, c.answer) << (c.names.empty() ? "(none)" : c.names[0]);
  }
}

TEST(PackImportRules, CleansTheFileStem) {
  // Forbidden characters and tabs become underscores, outer spaces and trailing dots go, and a
  // folder part before either kind of slash is cut. One .zip ending is removed in any case, so
  // "a.zip.zip" keeps its inner one. When nothing usable is left the stem is "pack". A stem of 100
  // letters is cut to 80.
  const std::pair<std::string, std::string> cases[] = {
      {"My:Pack?.zip", "My_Pack_"},
      {" My Pack .ZIP ", "My Pack"},
      {"con.zip", "pack"},
      {"COM1", "pack"},
      {"COM2.zip", "COM2"},
      {".zip", "pack"},
      {"", "pack"},
      {"C:\\Users\\me\\Downloads\\Faithful.zip", "Faithful"},
      {"dir/", "pack"},
      {"a.zip.zip", "a.zip"},
      {"dots....", "dots"},
      {"tab\there", "tab_here"},
      {"\xC3\xBC pack (1)!.zip", "\xC3\xBC pack (1)!"},
      {std::string(100, 'x') + ".zip", std::string(80, 'x')},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(pack_file_stem(name), stem) << name;
}

class PackImportTest : public PackCommandTest {
 protected:
  // Archives are made outside the resourcepacks folder under a fresh number, so that folder holds
  // nothing but what the command wrote there. The bytes are returned as the request body.
  std::string archive(const std::vector<ZipEntrySpec>& entries) {
    const fs::path path = dir_ / ("made" + std::to_string(made_++) + ".zip");
    python_zip(path, entries);
    return read_file(path);
  }
  // No value means that the x-name header is not sent, which differs from sending an empty one.
  core::Reply install(std::string bytes, std::optional<std::string> header) {
    core::Call request{"install_pack", core::RawBody{std::move(bytes)}, {}};
    if (header) request.headers.emplace_back("x-name", *header);
    return call_with(std::move(request));
  }
  int made_ = 0;
};

TEST_F(PackImportTest, InstallsOnceAndNumbersDifferentFiles) {
  // The three differ in their description alone, which is enough to make their bytes differ under
  // one name.
  const std::string first = archive({{"pack.mcmeta", mcmeta(1, "one")}});
  const std::string second = archive({{"pack.mcmeta", mcmeta(1, "two")}});
  const std::string third = archive({{"pack.mcmeta", mcmeta(1, "three")}});
  // The name arrives percent-encoded and is decoded before it is used.
  EXPECT_EQ(value_of(install(first, "My%20Pack.zip")).dump(), R"({"kind":"resourcePack","name":"My Pack.zip"})");
  // Time and link count are taken before the repeat, so the checks below can show that the same
  // bytes under the same name are not written again.
  const auto written = fs::last_write_time(packs() / "My Pack.zip");
  const auto inode_probe = fs::hard_link_count(packs() / "My Pack.zip");
  EXPECT_EQ(value_of(install(first, "My%20Pack.zip"))["name"], "My Pack.zip");
  EXPECT_EQ(fs::last_write_time(packs() / "My Pack.zip"), written);
  EXPECT_EQ(fs::hard_link_count(packs() / "My Pack.zip"), inode_probe);
  EXPECT_EQ(value_of(install(second, "My%20Pack.zip"))["name"], "My Pack (2).zip");
  EXPECT_EQ(value_of(install(third, "My%20Pack.zip"))["name"], "My Pack (3).zip");
  // The search does not stop at the first name, whose bytes differ: it finds the equal file at (2)
  // and answers that, not (4).
  EXPECT_EQ(value_of(install(second, "My%20Pack.zip"))["name"], "My Pack (2).zip");
  EXPECT_EQ(read_file(packs() / "My Pack (2).zip"), second);
  EXPECT_EQ(leftover_temporaries(packs()), std::vector<std::string>{});
  // The page's drop finds it in the list.
  const auto listed = list();
  // The space after "Pack" sorts before the dot, so the numbered names come first.
  EXPECT_EQ(ids(listed), (std::vector<std::string>{"My Pack (2).zip", "My Pack (3).zip", "My Pack.zip"}));
}

TEST_F(PackImportTest, SortsKindsAndRefusesWhatIsNoPack) {
  EXPECT_EQ(value_of(install(archive({{"shaders/", ""}, {"shaders/final.fsh", "x"}}), "Shady.zip")).dump(),
            R"({"kind":"shaderPack","name":"Shady.zip"})");
  EXPECT_TRUE(fs::is_regular_file(working() / "shaderpacks" / "Shady.zip"));
  // Without a header the stem falls back to "pack". The archive counts by its entry name alone:
  // the content is not parsed as JSON.
  EXPECT_EQ(value_of(install(archive({{"Pack.MCMETA", "not even json"}}), std::nullopt))["name"], "pack.zip");
  EXPECT_EQ(value_of(install(archive({{"pack.mcmeta", "{}"}}), "%C3%BC%20pack.zip"))["name"], "\xC3\xBC pack.zip");
  // Unencoded bytes beyond ASCII are not taken as a name, so the stem is "pack" again. The
  // pack.zip from above has other bytes, hence (2).
  EXPECT_EQ(value_of(install(archive({{"pack.mcmeta", "[]"}}), "raw \xC3\xBC.zip"))["name"], "pack (2).zip");

  const std::pair<std::string, const char*> refused[] = {
      {archive({{"Nested/pack.mcmeta", "{}"}, {"Nested/assets/a.png", "a"}}), "pack.nested"},
      {archive({{"readme.txt", "hi"}}), "pack.invalid"},
      {std::string("PK\x05\x06", 4) + std::string(18, '\0'), "pack.invalid"},  // an empty archive
      {"just text named .zip", "pack.invalid"},
  };
  // All share one name, so the code can depend on nothing but the bytes.
  for (const auto& [bytes, code] : refused) EXPECT_EQ(error_code_of(install(bytes, "x.zip")), code);
  EXPECT_EQ(error_code_of(call("install_pack", {{"name", "x.zip"}})), "pack.invalid");  // a JSON body
  // A body the transport left unread, being over its limit.
  EXPECT_EQ(error_code_of(call_with({"install_pack", core::RawBody{{}, true}, {}})), "pack.tooLarge");

  // A file where the target folder should be.
  fs::remove_all(working() / "shaderpacks");
  // The install of Shady.zip made this folder, so it has to be removed before a plain file can
  // take its path.
  write_file(working() / "shaderpacks", "in the way");
  EXPECT_EQ(error_code_of(install(archive({{"shaders/a", ""}}), "s.zip")), "pack.saveFailed");
}

TEST_F(PackImportTest, RefusesMoreThanOneGibibyte) {
  // One byte over the limit. Zeros are no archive either, so the code tooLarge shows that size is
  // judged before content.
  std::string huge(content::packs::kMaxImportBytes + 1, '\0');
  EXPECT_EQ(error_code_of(install(std::move(huge), "huge.zip")), "pack.tooLarge");
  // The refusal comes before anything touches the disk: even the target folder is not made.
  EXPECT_FALSE(fs::exists(packs()));
}

TEST_F(PackImportTest, NeverOverwritesPastTheNumberedNames) {
  const std::string mine = archive({{"pack.mcmeta", mcmeta(1, "mine")}});
  write_file(packs() / "p.zip", "other");
  // A small process id is one of the numbered names: that one stays free.
  const std::string pid_name = "p (" + std::to_string(platform::current_process_id()) + ").zip";
  // With p.zip this takes the plain name and the numbers 2 to 999. The skip matters when the
  // process id falls in that range, as the last name tried would otherwise be taken.
  for (int n = 2; n <= 999; ++n) {
    const std::string numbered = "p (" + std::to_string(n) + ").zip";
    if (numbered != pid_name) write_file(packs() / numbered, "other");
  }
  // No existing file has the same bytes and no number is free, so the name with the process id is
  // used.
  const auto name = value_of(install(mine, "p.zip"))["name"].get<std::string>();
  EXPECT_EQ(name, pid_name);
  EXPECT_EQ(read_file(packs() / name), mine);
  // The process-id name is taken by another file now: nothing is replaced.
  const std::string again = archive({{"pack.mcmeta", mcmeta(1, "again")}});
  // These bytes match neither "other" nor the file just installed, so there is no name left to
  // answer and the import fails.
  EXPECT_EQ(error_code_of(install(again, "p.zip")), "pack.saveFailed");
  EXPECT_EQ(read_file(packs() / name), mine);
}

// Adds nothing but a suite name of its own, which lets this test be picked apart from the others.
class PackImportConcurrencyTest : public PackImportTest {};

TEST_F(PackImportConcurrencyTest, ImportsAtTheSameTimeKeepEveryPack) {
  constexpr int kImports = 8;
  std::vector<std::string> bodies;
  // Each body has its own description; equal bytes could be answered with a file already there and
  // would give fewer files than imports.
  for (int n = 0; n < kImports; ++n) bodies.push_back(archive({{"pack.mcmeta", mcmeta(1, std::to_string(n))}}));
  // Sized beforehand, so each thread writes its own element and the vector never moves while they
  // run.
  std::vector<std::string> names(kImports);
  std::vector<std::thread> threads;
  for (int n = 0; n < kImports; ++n)
    threads.emplace_back([&, n] { names[n] = value_of(install(bodies[n], "Same.zip"))["name"]; });
  // The names and bodies are used by reference in the threads, so neither may be sorted before all
  // have ended.
  for (auto& thread : threads) thread.join();
  std::sort(names.begin(), names.end());
  // On a sorted range, unique returns the end exactly when no two neighbours are equal, so no name
  // was answered twice.
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  std::vector<std::string> contents;
  for (const auto& entry : fs::directory_iterator(packs())) contents.push_back(read_file(entry.path()));
  std::sort(contents.begin(), contents.end());
  std::sort(bodies.begin(), bodies.end());
  // Directory order is not fixed, so both sides are sorted. Equality shows that no pack was lost
  // or replaced, and that no extra file was left behind.
  EXPECT_EQ(contents, bodies);
}

}  // namespace
}  // namespace tesk::test
