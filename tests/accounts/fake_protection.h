#pragma once
// A readable stand-in for the user's sealing: "sealed:" + the bytes, so the
// stored forms in tests are fixed and easy to write by hand.

#include <string>
#include <string_view>

#include "platform/data_protection.h"

namespace tesk::test {

class FakeProtection final : public platform::DataProtection {
 public:
  std::expected<std::string, std::string> seal(std::string_view plain) override {
    ++seals;
    if (fail_seal) return std::unexpected("sealing refused");
    return "sealed:" + std::string(plain);
  }
  std::expected<std::string, std::string> unseal(std::string_view sealed) override {
    if (!sealed.starts_with("sealed:")) return std::unexpected("not sealed here");
    return std::string(sealed.substr(7));
  }

  bool fail_seal = false;
  int seals = 0;
};

}  // namespace tesk::test
