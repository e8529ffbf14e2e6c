#pragma once
// The cape service's side of the online-service fake: each player's cape
// library (own capes, granted capes, animated slots, the selection with its
// revision), their official capes and the pictures, as the launcher's cape
// commands ask for them. Tests seed and read the state through the handle;
// the executable seeds it through POST /_control/capes.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/online/online_fake.h"

namespace tesk::test::online {

struct FakeCape {
  std::string id;  // dashed lower case
  std::string name;
  std::string png;  // the picture's bytes
  std::string status = "AVAILABLE";
  std::int64_t revision = 1;
};

struct FakeSlot {
  std::string id;
  std::uint64_t slotNo = 1;
  bool active = true;
  std::int64_t revision = 1;
  std::optional<std::string> png;
  std::uint32_t frames = 0;
  std::vector<std::uint32_t> delays;
};

struct FakeOfficialCape {
  std::string id;
  std::string alias;
  std::string hash;  // texture hash; the picture is served by the fake's texture host
};

struct FakeLibrary {
  std::vector<FakeCape> custom;
  std::vector<FakeCape> granted;
  std::vector<FakeSlot> slots;
  nlohmann::json selection = {{"kind", "none"}, {"revision", 1}};
  std::vector<FakeOfficialCape> official;
  std::optional<std::string> activeOfficial;
  std::uint64_t limit = 10;
};

class CapeService {
 public:
  // The library of a player, created empty on first use (uuid dashed lower case).
  FakeLibrary& library(const std::string& uuid);
  std::mutex& mutex() { return mutex_; }

  // The service answers 400 to queries it does not know: when set, the
  // library is asked with options it refuses ("animated_large", then also "granted").
  int refusedQueryOptions = 0;
  // The official capes change answers this status instead (with mayHaveApplied true, or not).
  std::optional<int> officialChangeStatus;
  bool officialMayHaveApplied = false;
  // Every Idempotency-Key seen on uploads, in order.
  std::vector<std::string> uploadKeys;

  void reset();

  [[nodiscard]] nlohmann::json document(const std::string& uuid);

 private:
  std::mutex mutex_;
  std::map<std::string, FakeLibrary> libraries_;
  std::map<std::string, std::string> upload_ids_;  // Idempotency-Key -> cape id
  friend std::shared_ptr<CapeService> install_cape_routes(OnlineFake& fake);
};

// Adds the cape routes to the fake and answers the state they share.
std::shared_ptr<CapeService> install_cape_routes(OnlineFake& fake);

}  // namespace tesk::test::online
