/*
 * Gives the pack tests a game folder of their own and short ways to fill it and read replies. The
 * paths build on one another from the fixture's temporary folder, and an environment variable set
 * for the life of each test points the commands there. A test writes packs and options first, then
 * calls a command and picks the reply apart with the static helpers.
 */
#pragma once
// The packs commands on a temporary game folder.

#include <filesystem>
#include <string>

#include "content/packs/pack_fixtures.h"
#include "support/command_fixture.h"

namespace tesk::test {

class PackCommandTest : public CommandFixture {
 protected:
  std::filesystem::path root() const { return dir_ / "root"; }
  std::filesystem::path working() const { return root() / "game"; }
  std::filesystem::path packs() const { return working() / "resourcepacks"; }
  std::filesystem::path options() const { return working() / "options.txt"; }

  nlohmann::ordered_json list() { return value_of(call("pack_list")); }
  static std::vector<std::string> ids(const nlohmann::ordered_json& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry["id"].get<std::string>());
    return out;
  }
  // The pointer leads into entries, so the caller must keep that value alive; null means no such
  // id.
  static const nlohmann::ordered_json* find(const nlohmann::ordered_json& entries, const std::string& id) {
    for (const auto& entry : entries)
      if (entry["id"] == id) return &entry;
    return nullptr;
  }
  static std::string error_code_of(const core::Reply& reply) {
    // EXPECT is used because ASSERT cannot return from a function that yields a value.
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return nlohmann::json::parse(reply.body).value("code", "");
  }

  // A folder pack with a root pack.mcmeta.
  void folder_pack(const std::string& name, const std::string& meta = mcmeta(1, "")) {
    write_file(packs() / name / "pack.mcmeta", meta);
  }
  void zip_pack(const std::string& name, const std::string& meta = mcmeta(1, ""), bool zip64 = false) {
    python_zip(packs() / name, {{"pack.mcmeta", meta}}, zip64);
  }

  // Its initializer calls root(), which needs the inherited dir_; base members are ready before
  // this one.
  ScopedEnv root_env_{"TESK_GAME_ROOT", root().c_str()};
};

}  // namespace tesk::test
