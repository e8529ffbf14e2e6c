#pragma once
// A launcher back end on a temporary game folder (TESK_GAME_ROOT) whose
// profile files and index are written the way the game client writes them:
// by another program, here Python's json module.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "community/profiles/profiles_index.h"
#include "support/command_fixture.h"

namespace tesk::test {

template <class Base>
class ProfileFixtureOn : public Base {
 protected:
  std::filesystem::path game = this->dir_ / "G";
  ScopedEnv game_env{"TESK_GAME_ROOT", game.c_str()};
  std::filesystem::path index_file = community::profiles_index_path(game);
  std::filesystem::path profiles = community::profile_dir(game);

  // The JSON text as Python's json.dumps writes it: keys in the order given
  // (or sorted), non-ASCII as it is, the given indent, no final line feed.
  std::string python_json(const std::string& json_text, bool sort_keys = true, int indent = 2) {
    const auto in = this->dir_ / "python-in.json";
    const auto out = this->dir_ / "python-out.json";
    write_file(in, json_text);
    const std::string script =
        "import json,sys\n"
        "o=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "open(sys.argv[2],'w',encoding='utf-8').write(json.dumps(o,indent=int(sys.argv[3]),"
        "sort_keys=sys.argv[4]=='1',ensure_ascii=False))\n";
    const std::string command = "python3 -c \"" + script + "\" '" + in.string() + "' '" + out.string() + "' " +
                                std::to_string(indent) + " " + (sort_keys ? "1" : "0");
    EXPECT_EQ(std::system(command.c_str()), 0);
    return read_file(out);
  }

  // A file of the game client, keys in the order written.
  void client_file(const std::filesystem::path& path, const std::string& json_text) {
    write_file(path, python_json(json_text, false, 4));
  }
  void client_profile(const std::string& file_name, const std::string& json_text = "{}") {
    client_file(profiles / file_name, json_text);
  }

  static nlohmann::json json_of(const core::Reply& reply) {
    return nlohmann::json::parse(Base::value_of(reply).dump());
  }
  static nlohmann::json error_of(const core::Reply& reply) {
    EXPECT_EQ(reply.kind, core::Reply::Kind::Error) << reply.body;
    return nlohmann::json::parse(reply.body);
  }
  static nlohmann::json error_key(const std::string& code) { return {{"code", code}, {"detail", nullptr}}; }

  void set_game_running(bool running) { this->core_->busy.lock()->running = running; }
};

using ProfileFixture = ProfileFixtureOn<CommandFixture>;

}  // namespace tesk::test
