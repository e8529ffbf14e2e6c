#pragma once
// The Microsoft sign-in hosts of a launcher under test (this process's, or a
// child's that inherits the environment), put on this machine: a test's fake,
// or a closed loopback port where the test has none, so a seeded account's
// renewal never reaches past the machine.

#include <string>

#include "support/temp_dir.h"

namespace tesk::test {

inline constexpr const char* kNoService = "http://127.0.0.1:9";

class SignInEnv {
 public:
  explicit SignInEnv(const std::string& base = kNoService)
      : envs_{{"TESK_MICROSOFT_URL", base.c_str()},
              {"TESK_XBOX_USER_URL", base.c_str()},
              {"TESK_XBOX_XSTS_URL", base.c_str()},
              {"TESK_MINECRAFT_URL", base.c_str()}} {}

 private:
  ScopedEnv envs_[4];
};

}  // namespace tesk::test
